/*
 * Drives the program's real dialogs under a running event loop and checks how they sit over their
 * owner. Each dialog must be transient for its parent, the focus must come back to the owner's
 * text view afterwards, and a colour dialog opened from another dialog must sit above that dialog.
 * WhenShown queues an answer that runs once the modal dialog's own loop starts, then rejects
 * whatever is still open, so every call that shows a dialog returns. Further tests check the
 * delete warning's default button, that the open dialog accepts a name not yet on disk, and how
 * ExecutableFilesProxy filters rows and leaves sorting to its model.
 */
#include "Dialogs.h"
#include "ExecutableFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// Answers the platform's modal dialog as soon as its own loop runs: no wait, no timing. A dialog
// that is not of the kind expected, or that the answer left open, is cancelled so no test hangs.
template <typename Dialog>
void WhenShown(std::function<void(Dialog*)> answer) {
    // A zero timeout fires on the next pass of whichever loop runs, which is the dialog's own exec
    // loop once the caller has shown it. The answer is captured by copy because WhenShown has
    // returned long before this runs.
    QTimer::singleShot(0, qApp, [answer] {
        QWidget* shown = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<Dialog*>(shown))
            answer(dialog);
        else
            ADD_FAILURE() << "no dialog of the expected kind";
        // The modal widget is looked up again, since the answer may have closed the dialog or left
        // it open.
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()); open && open->isVisible()) {
            open->reject();
        }
    });
}

}  // namespace

// A window as the program's: a text view with the focus, shown and active.
class OwnerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        view = new QPlainTextEdit(&window);
        window.setCentralWidget(view);
        window.show();
        // Activation is awaited before focusing the view, so the focus checks after each dialog
        // start from a settled state.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
    }

    // Whether the dialog in front is a child of parent's, which the window manager keeps above it.
    static bool TransientFor(const QWidget* parent) {
        QWidget* shown = QApplication::activeModalWidget();
        // Both the widget parent and the platform window's transient parent are compared;
        // windowHandle is checked because a widget need not have one.
        return shown && shown->parentWidget() == parent && shown->windowHandle() &&
               shown->windowHandle()->transientParent() == parent->windowHandle();
    }

    QMainWindow window;
    QPlainTextEdit* view = nullptr;
};

TEST_F(OwnerWindow, EveryDialogStaysAboveItsWindowAndGivesTheFocusBackToTheView) {
    struct Case {
        const char* name;
        std::function<void(QWidget* owner)> show;
    };
    // The choice objects live outside the cases so the lambdas can hold them by reference for the
    // whole loop.
    OpenDialogState open;
    FontChoice font{QFont(), QColor()};
    HighlightChoice rules;
    const Case cases[] = {
        {"input box", [](QWidget* o) { Dialogs::Real().InputBox(o, "Kelmora", "?", "500"); }},
        {"message box", [](QWidget* o) { Dialogs::Real().MessageBox(o, "text"); }},
        {"warning", [](QWidget* o) { Dialogs::Real().ConfirmWarning(o, "delete?"); }},
        {"open dialog", [&open](QWidget* o) { Dialogs::Real().OpenFile(o, open); }},
        {"font dialog", [&font](QWidget* o) { Dialogs::Real().ChooseFont(o, font); }},
        {"rules dialog", [&rules](QWidget* o) { Dialogs::Real().EditHighlight(o, rules); }},
    };
    for (const Case& c : cases) {
        bool transient = false;
        // Queued before c.show, because show blocks in the dialog's exec until this answer rejects
        // it.
        WhenShown<QDialog>([&](QDialog* dialog) {
            transient = TransientFor(&window);
            dialog->reject();
        });
        c.show(&window);
        // transient is written inside the timer while show is blocked, and read only once show has
        // returned.
        EXPECT_TRUE(transient) << c.name;
        // The activation comes back as the window system's event, as it would from a desktop.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << c.name;
        EXPECT_TRUE(view->hasFocus()) << c.name;
    }
}

TEST_F(OwnerWindow, TheColourDialogStaysAboveTheDialogThatAsksForIt) {
    struct Case {
        const char* name;
        std::function<QPushButton*(QDialog*)> button;  // the button that asks for a colour
        std::function<void()> show;
    };
    FontChoice font{QFont(), QColor()};
    HighlightChoice rules{{HighlightRule{}}, {}};
    const Case cases[] = {
        {"font dialog",
         [](QDialog* d) {
             // The font dialog's colour button is found by the mnemonic marker in its label.
             for (QPushButton* b : d->findChildren<QPushButton*>())
                 if (b->text().contains(QStringLiteral("(&C)"))) return b;
             // The explicit cast gives both returns one type, so the lambda's return type can be
             // deduced.
             return static_cast<QPushButton*>(nullptr);
         },
         [&] { Dialogs::Real().ChooseFont(&window, font); }},
        {"rules dialog", [](QDialog* d) { return qobject_cast<HighlightDialog*>(d)->TextColourButton; },
         [&] { Dialogs::Real().EditHighlight(&window, rules); }},
    };
    for (const Case& c : cases) {
        bool transient = false;
        bool focusBack = false;
        WhenShown<QDialog>([&](QDialog* dialog) {
            QPushButton* button = c.button(dialog);
            // A failing ASSERT only leaves this lambda; the outer guard still rejects the dialog.
            ASSERT_NE(button, nullptr) << c.name;
            button->setFocus();
            // Not WhenShown: its guard would close the dialog behind the colour dialog too.
            QTimer::singleShot(0, qApp, [&] {
                auto* colours = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                // The colour dialog must be transient for the dialog that asked for it, not for
                // the main window.
                transient = colours && TransientFor(dialog);
                if (colours) colours->reject();
            });
            // click blocks in the colour dialog's exec; the timer queued just before runs inside
            // it and rejects it, so click returns.
            button->click();
            // Reactivation of the asking dialog is awaited as a window-system event before its
            // button's focus is checked.
            focusBack = QTest::qWaitForWindowActive(dialog) && button->hasFocus();
        });
        c.show();
        EXPECT_TRUE(transient) << c.name;
        EXPECT_TRUE(focusBack) << c.name;
        // The outer guard then rejects the asking dialog, and activation and focus must pass back
        // to the main window and its view.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << c.name;
        EXPECT_TRUE(view->hasFocus()) << c.name;
    }
}

TEST(RealDialogs, TheDeleteWarningTakesEnterForOk) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool confirmed;
    };
    // Return must accept through the default button; Escape and closing the box both count as not
    // confirmed.
    const Case cases[] = {
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"closed", [](QMessageBox* box) { box->close(); }, false},
    };
    for (const Case& c : cases) {
        bool okIsDefault = false;
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            okIsDefault = box->defaultButton() == box->button(QMessageBox::Ok);
            c.answer(box);
        });
        EXPECT_EQ(Dialogs::Real().ConfirmWarning(nullptr, QStringLiteral("delete?")), c.confirmed) << c.name;
        EXPECT_TRUE(okIsDefault) << c.name;
    }
}

TEST(RealDialogs, TheOpenDialogTakesATypedNameThatDoesNotExistYet) {
    QTemporaryDir dir;
    OpenDialogState state;
    // Entries pair a description with a pattern, all separated by '|'.
    state.Filter = QStringLiteral("らしきファイル（*.txt;*.ini;*.log）|*.txt;*.ini;*.log|すべてのファイル（*.*）|*.*");
    state.InitialDir = dir.path();
    WhenShown<QFileDialog>([](QFileDialog* dialog) {
        // fileNameEdit is the name field of Qt's own widget-based file dialog, which the
        // qobject_cast to QFileDialog has already required.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("later.log"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // A name typed into an existing folder is taken although no such file exists, and the state
    // receives the full path.
    ASSERT_TRUE(Dialogs::Real().OpenFile(nullptr, state));
    EXPECT_EQ(state.FileName, dir.filePath("later.log"));
    EXPECT_FALSE(QFile::exists(state.FileName));
}

TEST(RealDialogs, TheProgramsEntryFiltersByTheExecutePermission) {
    struct Case {
        const char* name;
        int executableEntry;
        int filterIndex;
        bool installed;     // the proxy stands between the model and the views
        bool programsOnly;  // as shown, before the user picks another entry
    };
    // Entries count from 1 and 0 means no programs entry; an index past the two entries leaves
    // programs off.
    const Case cases[] = {
        {"programs preselected", 1, 1, true, true},
        {"all files preselected", 1, 2, true, false},
        {"an index beyond the list", 1, 3, true, false},
        {"no programs entry", 0, 1, false, false},
    };
    for (const Case& c : cases) {
        OpenDialogState state;
        state.Filter = QStringLiteral("実行ファイル（*.exe）|*.exe|すべてのファイル（*.*）|*.*");
        state.ExecutableEntry = c.executableEntry;
        state.FilterIndex = c.filterIndex;
        bool installed = false;
        bool programsOnly = false;
        // The after- flags start opposite to their expected values, so an answer that never ran
        // fails the checks.
        bool afterAllFiles = true;
        bool afterPrograms = false;
        WhenShown<QFileDialog>([&](QFileDialog* dialog) {
            auto* proxy = qobject_cast<ExecutableFilesProxy*>(dialog->proxyModel());
            installed = proxy != nullptr;
            if (!proxy) return;
            programsOnly = proxy->ExecutablesOnly();
            // What the dialog tells when the user picks an entry (descriptions only are shown).
            emit dialog->filterSelected(QString::fromUtf16(u"すべてのファイル（*.*）"));
            afterAllFiles = proxy->ExecutablesOnly();
            emit dialog->filterSelected(QString::fromUtf16(u"実行ファイル（*.exe）"));
            afterPrograms = proxy->ExecutablesOnly();
        });
        // The guard rejects the dialog, so OpenFile reports no choice.
        EXPECT_FALSE(Dialogs::Real().OpenFile(nullptr, state)) << c.name;
        EXPECT_EQ(installed, c.installed) << c.name;
        EXPECT_EQ(programsOnly, c.programsOnly) << c.name;
        // Without a proxy the answer returned early, so the after- flags are checked only for
        // installed cases.
        if (c.installed) {
            EXPECT_FALSE(afterAllFiles) << c.name;
            EXPECT_TRUE(afterPrograms) << c.name;
        }
    }
}

TEST(ExecutableFilesProxy, PassesFoldersAndWhatMayBeExecuted) {
    QTemporaryDir dir;
    const auto file = [&dir](const QString& name, QFile::Permissions permissions) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_TRUE(f.setPermissions(permissions));
        return f.fileName();
    };
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QString program = file("editor", readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QString text = file("notes.txt", readable);
    const QString exe = file("old.exe", readable);
    ASSERT_TRUE(QDir(dir.path()).mkdir("bin"));
    ASSERT_TRUE(QFile::link(program, dir.filePath("link-to-editor")));
    struct Case {
        QString path;
        bool programsOnly;
    };
    const Case cases[] = {
        {program, true},
        {text, false},
        {exe, false},  // the name alone makes no program here
        {dir.filePath("bin"), true},
        {dir.filePath("link-to-editor"), true},
        {dir.filePath("missing"), false},
    };
    // Each row carries its path in FilePathRole, as a QFileSystemModel row does.
    QStandardItemModel model;
    for (const Case& c : cases) {
        auto* item = new QStandardItem(c.path);
        item->setData(c.path, QFileSystemModel::FilePathRole);
        model.appendRow(item);
    }
    ExecutableFilesProxy proxy;
    proxy.setSourceModel(&model);
    EXPECT_EQ(proxy.rowCount(), model.rowCount());  // off: everything passes
    proxy.SetExecutablesOnly(true);
    QStringList passed;
    for (int row = 0; row < proxy.rowCount(); ++row) passed += proxy.index(row, 0).data().toString();
    for (const Case& c : cases) EXPECT_EQ(passed.contains(c.path), c.programsOnly) << c.path.toStdString();
    proxy.SetExecutablesOnly(false);
    EXPECT_EQ(proxy.rowCount(), model.rowCount());

    // Sorting is the model's own (folders first, in the file dialog): the proxy keeps its order.
    model.appendRow(new QStandardItem(QStringLiteral("!first by name")));
    // The '!' row was appended last but sorts ahead of every path by name; finding it at row 0 of
    // the model shows the proxy's sort was carried out on the model.
    proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.item(0)->text(), QStringLiteral("!first by name"));
    EXPECT_EQ(proxy.index(0, 0).data().toString(), QStringLiteral("!first by name"));
    model.sort(0, Qt::DescendingOrder);
    // A sort made on the model directly shows through the proxy in the same order.
    EXPECT_EQ(proxy.index(0, 0).data().toString(), model.item(0)->text());
}
