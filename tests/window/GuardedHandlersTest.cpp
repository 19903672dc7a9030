#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <unistd.h>

namespace {

// Collects what reaches the logging category of the last guard while it lives.
class UnguardedWarnings {
public:
    UnguardedWarnings() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg && context.category && QByteArray(context.category) == "kelmora.errors") {
                lines().append(text);
            }
        });
    }
    ~UnguardedWarnings() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }

private:
    QtMessageHandler previous_;
};

}  // namespace

// Each failure is raised inside a handler that Qt calls; the guard where it is connected shows
// it, so nothing reaches the application's event dispatch.
TEST_F(WindowTest, EveryConnectedHandlerShowsItsOwnFailure) {
    const QByteArray fifo = QFile::encodeName(Path("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    struct Case {
        const char* name;
        std::function<void(TForm1&)> fail;
        QString shows;  // a part of the error box's text
    };
    const Case cases[] = {
        {"re-read a missing file", [](TForm1& f) { f.mnuReRead->trigger(); },
         QString::fromUtf16(u"日付に変換できない値が渡されました.")},
        {"an interval that is no integer",
         [this](TForm1& f) {
             inputAnswers.push_back("abc");
             f.mnuInterval->trigger();
         },
         "abc"},
        {"delete a missing file",
         [](TForm1& f) {
             f.State().DelDialog = false;
             f.mnuDelete->trigger();
         },
         Path("gone.log")},
        {"an editor that cannot start",
         [this](TForm1& f) {
             f.State().Editor = Path("missing-editor");
             f.mnuEditorOpen->trigger();
         },
         Path("missing-editor")},
        {"a recent file that cannot be read",
         [this](TForm1& f) {
             f.HistoryUpdate(Path("fifo"));
             f.HistoryUpdate(Path("gone.log"));
             f.HistorySetting();
             f.mnuHistory[1]->trigger();
         },
         Path("fifo")},
        {"a tick on a file that cannot be read",
         [this](TForm1& f) {
             f.State().TargetFile = Path("fifo");
             emit f.Timer1->Tick();
         },
         Path("fifo")},
        {"a load that failed off the GUI thread",
         [](TForm1& f) {
             DocumentLoadResult failed;
             failed.error = QStringLiteral("読めません");
             failed.errorNumber = EIO;
             emit f.Loader1->Finished(failed);
         },
         QString::fromUtf16(u"読めません.")},
        {"a dropped file that cannot be read",
         [this](TForm1& f) {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(Path("fifo"))});
             // Qt delivers a drop only where the drag was let in.
             QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&f, &enter);
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&f, &drop);
         },
         Path("fifo")},
    };
    for (const Case& c : cases) {
        TForm1& f = Start({"gone.log"});
        errors.clear();
        UnguardedWarnings warnings;
        c.fail(f);  // returns: nothing escapes
        Loaded();   // a read's failure comes when the load ends
        ASSERT_EQ(errors.size(), 1) << c.name;
        EXPECT_TRUE(errors[0].contains(c.shows)) << c.name << ": " << errors[0].toStdString();
        EXPECT_TRUE(UnguardedWarnings::lines().isEmpty()) << c.name;
    }
}

TEST_F(WindowTest, TheLastGuardShowsTheFailureAndSaysItWasReached) {
    UnguardedWarnings warnings;
    QObject receiver;
    QEvent event(QEvent::User);
    ReportUnguardedError(&receiver, &event, KelmoraError(QStringLiteral("壊れました")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QString::fromUtf16(u"壊れました."));
    ASSERT_EQ(UnguardedWarnings::lines().size(), 1);
    EXPECT_TRUE(UnguardedWarnings::lines()[0].contains("QObject")) << UnguardedWarnings::lines()[0].toStdString();

    // A guarded call shows any failure by the same rules and says nothing of the last guard.
    RunGuarded([] { throw std::runtime_error("plain"); });
    RunGuarded([] { throw 42; });
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[1], "plain.");
    EXPECT_FALSE(errors[2].isEmpty());
    EXPECT_EQ(UnguardedWarnings::lines().size(), 1);
}

// The case: another program's window that stays on top is active when the watched file
// turns into a FIFO. The box must be the window's own, or the window manager may put it beneath
// both, and the window, blocked by a box no one sees, looks hung.
TEST_F(WindowTest, TheErrorBoxStaysAboveItsWindowAndGivesTheFocusBackToTheView) {
    const QByteArray fifo = QFile::encodeName(Path("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    TForm1& f = Start({"gone.log"});
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QWidget other;
    other.setWindowFlag(Qt::WindowStaysOnTopHint);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    SetErrorSink(ShowErrorBox);
    QString shown;
    bool transient = false;
    // The read fails off the GUI thread: the box comes when the load ends, so it is looked for
    // until it shows.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        watch.stop();
        shown = box->text();
        transient = box->parentWidget() == &f && box->windowHandle() &&
                    box->windowHandle()->transientParent() == f.windowHandle();
        box->accept();
    });
    watch.start(5);
    f.State().TargetFile = Path("fifo");
    emit f.Timer1->Tick();
    Loaded();
    EXPECT_TRUE(shown.contains(Path("fifo"))) << shown.toStdString();
    EXPECT_TRUE(transient);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_TRUE(f.Memo1->hasFocus());
}

TEST_F(WindowTest, AnErrorWhileADialogIsOpenBelongsToThatDialog) {
    TForm1& f = Start({"gone.log"});
    f.show();
    SetErrorSink(ShowErrorBox);
    QDialog dialog(&f);
    QWidget* parent = nullptr;
    QTimer::singleShot(0, qApp, [&] {
        QTimer::singleShot(0, qApp, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                parent = box->parentWidget();
                box->accept();
            }
        });
        ReportError(KelmoraError(QStringLiteral("壊れました")));
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(parent, &dialog);
}
