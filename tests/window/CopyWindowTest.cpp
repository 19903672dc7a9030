#include "WindowFixture.h"

#include "Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

namespace {

class CopyWindowTest : public WindowTest {
protected:
    // A log of about size bytes, LF breaks.
    static QByteArray LogBytes(qint64 size) {
        QByteArray bytes;
        for (int i = 0; bytes.size() < size; ++i) bytes += "entry " + QByteArray::number(i) + " \xE2\x9C\x93\n";
        return bytes;
    }

    static QString Message(TForm1& f) { return f.statusBar()->currentMessage(); }
};

}  // namespace

TEST_F(CopyWindowTest, ALargeCopyShowsItsProgressAndEscGivesItUp) {
    const QByteArray bytes = LogBytes(4 << 20);
    Write("big.log", bytes);
    TForm1& f = Start({Path("big.log")});
    f.Memo1->SetCopyBounds(64 << 10, qint64(1) << 40);
    QApplication::clipboard()->setText("before");
    QSignalSpy ended(f.Memo1, &TextView::CopyEnded);

    f.mnuAllClick();
    f.mnuCopyClick();
    EXPECT_EQ(Message(f), CopyProgressText(0));
    QTest::keyClick(f.Memo1, Qt::Key_Escape);
    EXPECT_EQ(Message(f), CopyCancelledText());
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    f.mnuCopyClick();
    EXPECT_EQ(Message(f), CopyProgressText(0));
    ended.clear();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_EQ(Message(f), "");
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(bytes));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CopyWindowTest, ACopyDuringARewriteIsRefusedAndTheFileReadAgain) {
    // Copied at once and off the GUI thread alike.
    for (const qint64 onTheSpot : {TextView::kCopyOnTheSpotBytes, qint64(1) << 10}) {
        const QByteArray bytes = LogBytes(512 << 10);
        Write("a.log", bytes);
        TForm1& f = Start({Path("a.log")});
        f.Memo1->SetCopyBounds(onTheSpot, qint64(1) << 40);
        QApplication::clipboard()->setText("before");
        QSignalSpy ended(f.Memo1, &TextView::CopyEnded);
        f.mnuAllClick();
        // Rewritten in place between the selection and the copy, same size and time.
        QByteArray rewritten = bytes;
        rewritten.replace(bytes.size() / 2, 5, "ENTRY");
        Write("a.log", rewritten);
        f.mnuCopyClick();
        if (ended.isEmpty()) {
            ASSERT_TRUE(ended.wait(60000));
        }
        EXPECT_EQ(ended.at(0).at(0).value<CopyOutcome>(), CopyOutcome::Stale);
        EXPECT_EQ(Message(f), CopyStaleText());
        // Nothing of it reaches the clipboard: neither the old text nor blanks in its place.
        EXPECT_EQ(QApplication::clipboard()->text(), "before");
        // The file is read again at once, so the text copied next is the new one.
        QTRY_COMPARE_WITH_TIMEOUT(f.Memo1->Text().contains("ENTRY"), true, 60000);
        f.mnuAllClick();
        f.mnuCopyClick();
        if (f.Memo1->IsCopying()) {
            ASSERT_TRUE(ended.wait(60000));
        }
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(rewritten));
        EXPECT_TRUE(errors.isEmpty());
    }
}
