#include "SelectionOffer.h"
#include "TextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <memory>

namespace {

class LongLineViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->show();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void Show(const QByteArray& bytes) { view->SetDocument(TextDocument::FromBytes(bytes)); }

    // The middle of the character cell just after offset, scrolled into view first.
    QPoint PointAt(qint64 offset) {
        view->SetCaret(offset);
        view->ScrollCaret();
        const QRect caret = view->OffsetRect(offset);
        return QPoint(caret.x() + 2, caret.center().y());
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view.get(), key, modifiers);
    }

    // A left-button event at point with an exact timestamp, as the platform delivers them.
    void Mouse(QEvent::Type type, QPoint point, quint64 timestamp) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        event.setTimestamp(timestamp);
        QApplication::sendEvent(view->viewport(), &event);
    }

    // Clicks at point: once, twice or three times, the clicks gap ms apart.
    void Clicks(QPoint point, int count, quint64 start, quint64 gap) {
        for (int i = 0; i < count; ++i) {
            const quint64 at = start + quint64(i) * gap;
            Mouse(QEvent::MouseButtonPress, point, at);
            if (i == 1) Mouse(QEvent::MouseButtonDblClick, point, at);
            Mouse(QEvent::MouseButtonRelease, point, at + 1);
        }
    }

    std::unique_ptr<TextView> view;
};

constexpr qint64 kLongLine = 10'000;

}  // namespace

// The line is longer than two of the pieces it is laid out in; nothing of them may show.
TEST_F(LongLineViewTest, ALongLineIsOneLineWhetherWrappedOrNot) {
    const QByteArray line(kLongLine, 'x');
    for (TextView::ScrollBars mode : {TextView::ScrollBars::Both, TextView::ScrollBars::Vertical}) {
        SCOPED_TRACE(int(mode));
        view->SetScrollBars(mode);
        Show(line + "\r\nnext");
        const bool wraps = mode == TextView::ScrollBars::Vertical;

        view->SetCaret(0);
        Key(Qt::Key_End, Qt::ShiftModifier);
        if (!wraps) {
            EXPECT_EQ(view->SelLength(), kLongLine);
            const QRect end = view->OffsetRect(kLongLine);
            EXPECT_TRUE(view->viewport()->rect().contains(end.center()));  // End scrolled to it
            view->SetCaret(0);
            Key(Qt::Key_Down);
            EXPECT_EQ(view->SelStart(), kLongLine + 2);
            // Across the seams of the pieces the row goes on, one character cell at a time.
            for (qint64 seam : {4096, 8192}) {
                PointAt(seam);
                const QRect before = view->OffsetRect(seam - 1);
                const QRect at = view->OffsetRect(seam);
                const QRect after = view->OffsetRect(seam + 1);
                EXPECT_EQ(at.y(), before.y());
                EXPECT_NEAR(at.x() - before.x(), after.x() - at.x(), 1) << seam;
                EXPECT_GT(at.x(), before.x());
            }
        } else {
            // Down from each row's start walks the rows: all as long as the first but the last.
            std::vector<qint64> starts{0};
            view->SetCaret(0);
            for (;;) {
                Key(Qt::Key_Down);
                if (view->SelStart() > kLongLine || view->SelStart() == starts.back()) break;
                starts.push_back(view->SelStart());
            }
            ASSERT_GT(starts.size(), 3u);
            const qint64 full = starts[1];
            for (size_t i = 1; i + 1 < starts.size(); ++i)
                EXPECT_NEAR(starts[i + 1] - starts[i], full, 1) << "row " << i << " starts at " << starts[i];
            EXPECT_LE(kLongLine - starts.back(), full + 1);
        }

        // A double-click anywhere in it takes the whole run of letters, across every seam.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(4096));
        EXPECT_EQ(view->SelStart(), 0);
        EXPECT_EQ(view->SelLength(), kLongLine);
        view->CopySelection();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(line));
    }
}

TEST_F(LongLineViewTest, WordStepsDoNotStopAtTheSeamOfTwoPieces) {
    view->SetScrollBars(TextView::ScrollBars::Both);
    // A word from 4090 to 4102 straddles the first seam.
    QByteArray line(4090, 'a');
    line += " wordacrossit ";
    line += QByteArray(100, 'b');
    Show(line);
    view->SetCaret(4091);
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(view->SelStart(), 4091 + 13);
    view->SetCaret(4091 + 12);
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(view->SelStart(), 4091);
}

TEST_F(LongLineViewTest, DoubleClickSelectsARunOfOneKindOfCharacter) {
    view->SetScrollBars(TextView::ScrollBars::Both);
    const QString text = QStringLiteral("東京都とうきょうラーメンＡＢＣ１２３hello_world42、ﾗｰﾒﾝ 𠮷野家 x");
    Show(text.toUtf8());
    struct Case {
        const char16_t* clicked;  // the click lands on its first character
        const char16_t* selected;
    };
    const Case cases[] = {
        {u"京都", u"東京都"},          // kanji
        {u"うきょう", u"とうきょう"},  // hiragana
        {u"ーメン", u"ラーメン"},      // katakana with its long-vowel mark
        {u"ＢＣ", u"ＡＢＣ１２３"},    // full-width letters and digits
        {u"ello", u"hello_world42"},   // a word of ASCII
        {u"、", u"、"},                // punctuation: itself
        {u"ｰﾒﾝ", u"ﾗｰﾒﾝ"},             // half-width katakana
        {u"𠮷野", u"𠮷野家"},          // a kanji outside the BMP
    };
    for (const Case& c : cases) {
        const QString clicked = QString::fromUtf16(c.clicked);
        const qint64 at = text.indexOf(clicked);
        ASSERT_GE(at, 0);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(at));
        EXPECT_EQ(view->SelectedText(), QString::fromUtf16(c.selected)) << clicked.toStdString();
    }
}

TEST_F(LongLineViewTest, TripleClickSelectsTheLine) {
    view->SetScrollBars(TextView::ScrollBars::Both);
    Show("first line\r\nsecond line here\r\nlast");
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    Clicks(PointAt(15), 3, 10'000, 10);
    EXPECT_EQ(view->SelectedText(), "second line here\n");
    Clicks(PointAt(30), 3, 20'000, 10);
    EXPECT_EQ(view->SelectedText(), "last");  // the last line has no break to take
    // A third click that comes too late is a click of its own.
    Mouse(QEvent::MouseButtonPress, PointAt(2), 30'000);
    Mouse(QEvent::MouseButtonRelease, PointAt(2), 30'001);
    Clicks(PointAt(2), 2, 30'100, 10);
    EXPECT_EQ(view->SelectedText(), "first");
    Mouse(QEvent::MouseButtonPress, PointAt(2), 30'111 + quint64(interval));
    EXPECT_EQ(view->SelLength(), 0);
}

TEST_F(LongLineViewTest, TheSelectionIsOfferedAsThePrimarySelection) {
    auto document = TextDocument::FromBytes("one two\r\nthree");
    SelectionOffer offer(document, 4, 12);
    EXPECT_TRUE(offer.hasText());
    EXPECT_EQ(offer.text(), "two\nthr");
    // Decoded when asked for: a document replaced and gone offers nothing.
    auto gone = TextDocument::FromBytes("soon gone");
    SelectionOffer stale(gone, 0, 4);
    gone.reset();
    EXPECT_EQ(stale.text(), "");

    // Where the platform has a primary selection, what the user selects goes there.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) GTEST_SKIP() << "no primary selection on this platform";
    view->SetDocument(document);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(5));
    EXPECT_EQ(clipboard->text(QClipboard::Selection), "two");
}
