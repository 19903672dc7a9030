#include "DocumentReader.h"
#include "SelectionOffer.h"
#include "TextView.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class CopyViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->show();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        clipboard()->setText(QStringLiteral("before"));
    }

    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    // What the clipboard holds as UTF-8, as another program would be given it.
    static QByteArray Utf8() {
        const QMimeData* data = clipboard()->mimeData();
        return data ? data->data(QStringLiteral("text/plain;charset=utf-8")) : QByteArray();
    }

    // A file of about size bytes, each line numbered, some with Japanese, CR LF breaks.
    QByteArray LogBytes(qint64 size) {
        QByteArray bytes;
        for (int i = 0; bytes.size() < size; ++i)
            bytes += "line " + QByteArray::number(i) + (i % 5 == 0 ? " \xE3\x83\xAD\xE3\x82\xB0" : "") + "\r\n";
        return bytes;
    }

    // The document of a file written in folder, read as the window reads it.
    std::shared_ptr<TextDocument> Load(const QByteArray& bytes) {
        path = WriteTestFile(folder, "log.txt", bytes);
        const DocumentRead read = LoadDocumentFileNow(path, nullptr);
        EXPECT_EQ(read.kind, LoadKind::Replaced);
        return read.document;
    }

    // Waits for the copy under way to end (bounded, so a bug cannot hang the suite).
    static CopyOutcome WaitForCopy(QSignalSpy& ended) {
        if (ended.isEmpty()) {
            EXPECT_TRUE(ended.wait(60000));
        }
        return ended.isEmpty() ? CopyOutcome::Cancelled : ended.takeFirst().at(0).value<CopyOutcome>();
    }

    QTemporaryDir folder;
    QString path;
    std::unique_ptr<TextView> view;
};

}  // namespace

TEST_F(CopyViewTest, ASmallCopyIsMadeAtOnceAndHeldOnceAsUtf8) {
    const QByteArray bytes = LogBytes(20000);
    view->SetDocument(Load(bytes));
    QSignalSpy ended(view.get(), &TextView::CopyEnded);
    view->SelectAll();
    view->CopySelection();
    EXPECT_FALSE(view->IsCopying());
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.at(0).at(0).value<CopyOutcome>(), CopyOutcome::Done);
    const QByteArray expected = QByteArray(bytes).replace("\r\n", "\n");
    EXPECT_EQ(Utf8(), expected);
    EXPECT_EQ(clipboard()->text(), QString::fromUtf8(expected));
    // Both kinds of plain text are the one array: the clipboard holds the text once.
    const QMimeData* data = clipboard()->mimeData();
    EXPECT_EQ(data->data("text/plain").constData(), data->data("text/plain;charset=utf-8").constData());
}

TEST_F(CopyViewTest, ALargeCopyIsMadeOffTheGuiThreadAndReachesTheClipboardWhole) {
    const QByteArray bytes = LogBytes(3 << 20);
    view->SetDocument(Load(bytes));
    view->SetCopyBounds(64 << 10, qint64(1) << 40);
    QSignalSpy progress(view.get(), &TextView::CopyProgress);
    QSignalSpy ended(view.get(), &TextView::CopyEnded);
    view->SelectAll();
    view->CopySelection();
    // Back at once: the text is built while the window goes on, and the clipboard changes only
    // when it is whole.
    EXPECT_TRUE(view->IsCopying());
    EXPECT_TRUE(ended.isEmpty());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.at(0).at(0).toInt(), 0);
    EXPECT_EQ(clipboard()->text(), "before");
    EXPECT_EQ(WaitForCopy(ended), CopyOutcome::Done);
    EXPECT_FALSE(view->IsCopying());
    EXPECT_EQ(Utf8(), QByteArray(bytes).replace("\r\n", "\n"));
    if (clipboard()->supportsSelection()) {
        EXPECT_EQ(clipboard()->text(QClipboard::Selection), clipboard()->text());
    }
}

TEST_F(CopyViewTest, EscOrANewerCopyGivesUpTheCopyUnderWay) {
    view->SetDocument(Load(LogBytes(8 << 20)));
    view->SetCopyBounds(64 << 10, qint64(1) << 40);
    QSignalSpy ended(view.get(), &TextView::CopyEnded);

    view->SelectAll();
    view->CopySelection();
    ASSERT_TRUE(view->IsCopying());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->IsCopying());
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.takeFirst().at(0).value<CopyOutcome>(), CopyOutcome::Cancelled);
    // The worker has let the copy go; whatever it had posted is dropped.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(clipboard()->text(), "before");

    // A small copy after a large one: the large one never lands over it.
    view->CopySelection();
    ASSERT_TRUE(view->IsCopying());
    view->SetCaret(0);
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
    view->CopySelection();
    EXPECT_FALSE(view->IsCopying());
    QCoreApplication::processEvents();
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.takeFirst().at(0).value<CopyOutcome>(), CopyOutcome::Done);
    EXPECT_EQ(clipboard()->text(), QString::fromUtf8("line 0 \xE3\x83\xAD\xE3\x82\xB0"));
}

TEST_F(CopyViewTest, ACopyOfBytesThatChangedUnderTheViewIsRefused) {
    // At once and off the GUI thread alike: the clipboard keeps what it had, never blanks.
    for (const qint64 onTheSpot : {TextView::kCopyOnTheSpotBytes, qint64(1) << 10}) {
        const QByteArray bytes = LogBytes(256 << 10);
        view->SetDocument(Load(bytes));
        view->SetCopyBounds(onTheSpot, qint64(1) << 40);
        QSignalSpy ended(view.get(), &TextView::CopyEnded);
        view->SelectAll();
        // Rewritten in place, same size, while the selection is held.
        QByteArray rewritten = bytes;
        rewritten.replace(bytes.size() / 2, 4, "LINE");
        WriteTestFile(folder, "log.txt", rewritten);
        view->CopySelection();
        EXPECT_EQ(WaitForCopy(ended), CopyOutcome::Stale) << onTheSpot;
        EXPECT_EQ(clipboard()->text(), "before") << onTheSpot;
    }
}

TEST_F(CopyViewTest, TheTextOfTheSelectionOfferIsBuiltWhenAskedAndVerified) {
    const QByteArray bytes = LogBytes(200 << 10);
    const auto document = Load(bytes);
    SelectionOffer offer(document, 0, 11);
    EXPECT_EQ(offer.data("text/plain;charset=utf-8"), "line 0 \xE3\x83\xAD\xE3\x82\xB0\n");
    EXPECT_EQ(offer.text(), QString::fromUtf8("line 0 \xE3\x83\xAD\xE3\x82\xB0\n"));
    SelectionOffer changed(document, document->TextLength() - 20, document->TextLength());
    QByteArray rewritten = bytes;
    rewritten.replace(bytes.size() - 12, 4, "LINE");
    WriteTestFile(folder, "log.txt", rewritten);
    EXPECT_EQ(changed.text(), "");

    // A selection too large to build at once is not offered as the primary selection.
    if (!clipboard()->supportsSelection()) GTEST_SKIP() << "no primary selection on this platform";
    view->SetDocument(TextDocument::FromBytes(LogBytes(64 << 10)));
    view->SetCopyBounds(1 << 10, qint64(1) << 40);
    clipboard()->setText("older", QClipboard::Selection);
    view->SelectAll();
    EXPECT_EQ(clipboard()->text(QClipboard::Selection), "");
}
