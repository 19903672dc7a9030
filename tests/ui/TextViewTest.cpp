/*
 * Drives TextView as a widget: length and line counts, caret clamping, keyboard and mouse
 * selection, when its signals fire, keys it leaves to the window, copying, direction controls,
 * wrapping per scroll bar mode, scrolling to the caret on resize and on growth, a 20 MiB single
 * line, font and colour, and a long line that grows across pieces. Each test gets a fresh shown,
 * focused 400×200 view. Show loads bytes as a new document, PointAt turns an offset into a click
 * point and Key sends one key click. Expected offsets count a line break as two units whether the
 * bytes hold \n or \r\n.
 */
#include "TextView.h"

#include "DocumentBuilder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->show();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void Show(const QByteArray& bytes) { view->SetDocument(TextDocument::FromBytes(bytes)); }

    // The middle of the character cell just after offset.
    QPoint PointAt(qint64 offset) {
        // Two pixels right of the caret's left edge, at its vertical centre, so the point lies on
        // the caret's row just past the boundary at offset.
        const QRect caret = view->OffsetRect(offset);
        return QPoint(caret.x() + 2, caret.center().y());
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view.get(), key, modifiers);
    }

    std::unique_ptr<TextView> view;
};

}  // namespace

TEST_F(TextViewTest, LengthAndLineCountFollowTheDocument) {
    struct Case {
        QByteArray bytes;
        qint64 length;
        qint64 lines;
    };
    // An empty text has no lines, and a trailing break does not add a counted line; "a\nb" has
    // length 4 because its \n counts as two.
    const Case cases[] = {{"", 0, 0}, {"a\r\nb\r\n", 6, 2}, {"a\r\nb", 4, 2}, {"a\nb", 4, 2}};
    for (const Case& c : cases) {
        Show(c.bytes);
        EXPECT_EQ(view->TextLength(), c.length) << c.bytes.constData();
        EXPECT_EQ(view->LineCount(), c.lines) << c.bytes.constData();
    }
    view->Clear();
    EXPECT_EQ(view->TextLength(), 0);
    EXPECT_EQ(view->LineCount(), 0);
}

TEST_F(TextViewTest, SetCaretClampsAndLeavesLineBreaks) {
    Show("ab\r\ncd");
    struct Case {
        qint64 offset;
        qint64 caret;
    };
    // Out-of-range offsets clamp to 0 or 6, and offset 3, between the \r and the \n, moves back to
    // 2 so the caret never splits a break.
    const Case cases[] = {{-1, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {6, 6}, {50, 6}};
    for (const Case& c : cases) {
        view->SetCaret(c.offset);
        EXPECT_EQ(view->SelStart(), c.caret) << c.offset;
        EXPECT_EQ(view->SelLength(), 0) << c.offset;
    }
}

TEST_F(TextViewTest, KeysMoveTheCaretAndShiftSelects) {
    view->SetScrollBars(TextView::ScrollBars::Both);
    Show("ab\r\ncd\r\nef");
    view->SetCaret(0);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qint64 selStart;
        qint64 selLength;
    };
    // Lines start at 0, 4 and 8. Down keeps the column (2 to 6 to 10), a Shift step keeps the
    // selection's other end where it was (anchored at 8, Up to 4 gives 4,4; End then gives 6,2),
    // and a plain Right after Shift+Left drops the selection.
    const Step steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 1, 0},     {Qt::Key_Right, Qt::NoModifier, 2, 0},
        {Qt::Key_Right, Qt::NoModifier, 4, 0},  // over the line break
        {Qt::Key_Left, Qt::NoModifier, 2, 0},      {Qt::Key_Down, Qt::NoModifier, 6, 0},
        {Qt::Key_Down, Qt::NoModifier, 10, 0},     {Qt::Key_Home, Qt::NoModifier, 8, 0},
        {Qt::Key_Up, Qt::ShiftModifier, 4, 4},     {Qt::Key_End, Qt::ShiftModifier, 6, 2},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0}, {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, 0, 10},
        {Qt::Key_PageUp, Qt::NoModifier, 2, 0},  // same column, first row
        {Qt::Key_PageDown, Qt::NoModifier, 10, 0}, {Qt::Key_Left, Qt::ShiftModifier, 9, 1},
        {Qt::Key_Right, Qt::NoModifier, 10, 0},
    };
    for (const Step& step : steps) {
        Key(step.key, step.modifiers);
        EXPECT_EQ(view->SelStart(), step.selStart) << step.key;
        EXPECT_EQ(view->SelLength(), step.selLength) << step.key;
    }
}

TEST_F(TextViewTest, MouseClickDragShiftClickAndDoubleClick) {
    view->SetScrollBars(TextView::ScrollBars::Both);
    Show("hello world\r\nsecond line");
    QWidget* area = view->viewport();
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, PointAt(2));
    EXPECT_EQ(view->SelStart(), 2);
    EXPECT_EQ(view->SelLength(), 0);

    // "hello world" plus its break fills offsets 0–13, so a Shift-click at 15 extends the
    // selection from 2 to 15, a length of 13.
    QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, PointAt(15));
    EXPECT_EQ(view->SelStart(), 2);
    EXPECT_EQ(view->SelLength(), 13);

    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, PointAt(0));
    QTest::mouseMove(area, PointAt(5));
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, PointAt(5));
    EXPECT_EQ(view->SelStart(), 0);
    EXPECT_EQ(view->SelLength(), 5);

    // Offset 7 lies inside "world" (6–11), so the double click selects that whole word.
    QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, PointAt(7));
    EXPECT_EQ(view->SelectedText(), "world");
}

TEST_F(TextViewTest, CaretSignalsComeAfterTheCaretMoved) {
    view->SetScrollBars(TextView::ScrollBars::Both);
    Show("abc\r\ndef");
    qint64 atPress = -1;
    qint64 atRelease = -1;
    QObject::connect(view.get(), &TextView::MousePressed, view.get(), [&] { atPress = view->SelStart(); });
    QObject::connect(view.get(), &TextView::KeyReleased, view.get(), [&] { atRelease = view->SelStart(); });
    // "abc" and its break take offsets 0–5, so 6 is just after "d"; the slots read SelStart when
    // the signal fires, so they show the caret after it has moved.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(6));
    EXPECT_EQ(atPress, 6);
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, PointAt(1));
    EXPECT_EQ(atPress, 6);  // the right button reports but does not move the caret
    QTest::keyClick(view.get(), Qt::Key_Right);
    // The key release comes after Right has moved the caret from 6 to 7.
    EXPECT_EQ(atRelease, 7);
}

TEST_F(TextViewTest, MenuKeysAreLeftToTheWindow) {
    Show("abc");
    for (Qt::Key key : {Qt::Key_C, Qt::Key_A, Qt::Key_V, Qt::Key_X}) {
        // Leaving ShortcutOverride ignored lets the window's own Ctrl+C, A, V and X shortcuts
        // fire, and the plain key press is not taken either, so Ctrl+A selected nothing here.
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::ControlModifier);
        override.ignore();
        QApplication::sendEvent(view.get(), &override);
        EXPECT_FALSE(override.isAccepted()) << key;
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(view.get(), &press);
        EXPECT_FALSE(press.isAccepted()) << key;
    }
    EXPECT_EQ(view->SelLength(), 0);
}

TEST_F(TextViewTest, SelectAllAndCopyGiveTheWholeText) {
    QByteArray bytes;
    // 20,000 lines, each with a three-byte UTF-8 character, so the copy covers a large text that
    // is not ASCII.
    for (int i = 0; i < 20000; ++i) bytes += "line " + QByteArray::number(i) + " \xE3\x81\x82\r\n";
    Show(bytes);
    view->SelectAll();
    EXPECT_EQ(view->SelStart(), 0);
    EXPECT_EQ(view->SelLength(), view->TextLength());
    view->CopySelection();
    const QString copied = QGuiApplication::clipboard()->text();
    // The copied text uses \n for every \r\n in the bytes.
    EXPECT_EQ(copied, QString::fromUtf8(bytes).replace("\r\n", "\n"));
}

// A name with a right-to-left override in it shows as stored, "invoice⇇txt.exe", not as the
// "invoiceexe.txt" it would spoof; the caret steps through it left to right, and a copy keeps the
// control.
TEST_F(TextViewTest, DirectionControlsShowInStoredOrderAndAreCopied) {
    const QString name = QStringLiteral(u"invoice\u202Etxt.exe \u2067x\u2069");
    Show(name.toUtf8() + "\n");
    for (qint64 offset = 0; offset < name.size(); ++offset)
        EXPECT_LT(view->OffsetRect(offset).x(), view->OffsetRect(offset + 1).x()) << offset;
    view->SetCaret(0);
    for (int i = 0; i < 8; ++i) Key(Qt::Key_Right);
    // Eight Rights stop just past the U+202E at offset 7, which takes one caret step like any
    // other character.
    EXPECT_EQ(view->SelStart(), 8);
    view->SelectAll();
    view->CopySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), name + "\n");
}

TEST_F(TextViewTest, WrappingFollowsTheScrollBarMode) {
    const QByteArray longLine = QByteArray("word ").repeated(200);
    struct Case {
        TextView::ScrollBars mode;
        bool wraps;
    };
    const Case cases[] = {{TextView::ScrollBars::None, true},
                          {TextView::ScrollBars::Vertical, true},
                          {TextView::ScrollBars::Horizontal, false},
                          {TextView::ScrollBars::Both, false}};
    for (const Case& c : cases) {
        view->SetScrollBars(c.mode);
        Show(longLine + "\r\nnext");
        view->SetCaret(0);
        Key(Qt::Key_Down);
        // Wrapped, Down stays inside the first line; unwrapped it reaches the next one.
        EXPECT_EQ(view->SelStart() < longLine.size(), c.wraps) << int(c.mode);
        // The line count stays 2 whether or not the text wraps: it counts lines, not the rows they
        // wrap into.
        EXPECT_EQ(view->LineCount(), 2) << int(c.mode);
        EXPECT_EQ(view->horizontalScrollBar()->maximum() > 0, !c.wraps) << int(c.mode);
    }
}

TEST_F(TextViewTest, ScrollCaretBringsTheEndIntoView) {
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i) bytes += "row " + QByteArray::number(i) + "\r\n";
    for (TextView::ScrollBars mode : {TextView::ScrollBars::Vertical, TextView::ScrollBars::Both}) {
        view->SetScrollBars(mode);
        Show(bytes);
        view->SetCaret(view->TextLength() - 1);
        // SetCaret alone does not scroll; only ScrollCaret moves the top.
        EXPECT_EQ(view->TopPiece(), 0);
        view->ScrollCaret();
        const QRect caret = view->OffsetRect(view->SelStart());
        EXPECT_TRUE(view->viewport()->rect().contains(caret.center())) << int(mode);
        // The caret is on row 999 of 1000, so a top above 900 leaves it within the 200-pixel view.
        EXPECT_GT(view->TopPiece(), 900) << int(mode);
    }
}

// A view made lower keeps a caret that was on screen there (a followed log's last line stays in
// sight when the find bar opens); one the user scrolled away from stays away.
TEST_F(TextViewTest, AViewMadeLowerKeepsTheCaretItShowed) {
    QByteArray bytes;
    for (int i = 0; i < 300; ++i) bytes += "row " + QByteArray::number(i) + "\n";
    struct Case {
        const char* name;
        bool caretAtEnd;
        bool scrolledToCaret;
        bool caretShownAfter;
    };
    const Case cases[] = {
        {"following the end", true, true, true},
        {"at the start", false, true, true},
        {"scrolled away from the end", true, false, false},
    };
    for (TextView::ScrollBars mode : {TextView::ScrollBars::Vertical, TextView::ScrollBars::Both}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", bars " << int(mode));
            view->resize(400, 200);
            view->SetScrollBars(mode);
            Show(bytes);
            view->SetCaret(c.caretAtEnd ? view->TextLength() : 0);
            if (c.scrolledToCaret) view->ScrollCaret();
            const qint64 top = view->TopPiece();
            view->resize(400, 90);
            EXPECT_EQ(view->viewport()->rect().contains(view->OffsetRect(view->SelStart()).center()),
                      c.caretShownAfter);
            // Only the view that follows the end may move its top on shrinking; the other cases
            // must keep the rows they showed.
            if (!c.caretAtEnd || !c.scrolledToCaret) {
                EXPECT_EQ(view->TopPiece(), top);
            }
        }
    }
    // Scrolled sideways away from a caret whose row is on screen: the rows follow, the left edge stays.
    view->resize(400, 200);
    view->SetScrollBars(TextView::ScrollBars::Both);
    Show(QByteArray(400, 'x') + "\n" + bytes);
    view->SetCaret(view->TextLength());
    view->ScrollCaret();
    view->horizontalScrollBar()->setValue(100);
    view->resize(400, 90);
    // Shrinking leaves the horizontal scroll where the user put it, even though the caret's column
    // may now be off screen.
    EXPECT_EQ(view->horizontalScrollBar()->value(), 100);
    const QRect caret = view->OffsetRect(view->SelStart());
    EXPECT_TRUE(caret.top() >= 0 && caret.bottom() < view->viewport()->height());
}

TEST_F(TextViewTest, GrowthKeepsScrollPositionAndCaret) {
    QByteArray bytes;
    for (int i = 0; i < 500; ++i) bytes += "row " + QByteArray::number(i) + "\n";
    auto document = TextDocument::FromBytes(bytes);
    view->SetScrollBars(TextView::ScrollBars::Both);
    view->SetDocument(document);
    view->SetCaret(30);
    // Unwrapped, each short line is one piece, so a scroll value of 100 puts row 100 at the top.
    view->verticalScrollBar()->setValue(100);
    DocumentGrowth growth;
    // The appended "more\nand more" is 13 bytes and adds two lines, making 502.
    ASSERT_EQ(DocumentBuilder::GrowFrom(document, std::make_shared<MemorySource>(bytes + "more\nand more"),
                                        bytes.size() + 13, &growth),
              DocumentBuilder::Status::Ok);
    document->CommitGrowth(growth);
    view->ShowDocument(document);
    EXPECT_EQ(view->TopPiece(), 100);
    EXPECT_EQ(view->SelStart(), 30);
    EXPECT_EQ(view->LineCount(), 502);
    view->SetCaret(view->TextLength());
    EXPECT_EQ(view->SelectedText(), "");
    view->SelectAll();
    // SelectedText gives the appended break as \n, as it is stored.
    EXPECT_TRUE(view->SelectedText().endsWith("more\nand more"));
}

TEST_F(TextViewTest, ASingleHugeLineOpensAndScrolls) {
    // 20 MiB of 'x' with a space every 100 bytes, so in the wrapping mode None the line has places
    // to break; "END" makes the length size + 3.
    const qint64 size = qint64(20) << 20;
    QByteArray bytes(size, 'x');
    for (qint64 i = 100; i < size; i += 100) bytes[i] = ' ';
    bytes.append("END");
    auto document = TextDocument::FromBytes(bytes);
    for (TextView::ScrollBars mode : {TextView::ScrollBars::Both, TextView::ScrollBars::None}) {
        view->SetScrollBars(mode);
        view->SetDocument(document);
        EXPECT_EQ(view->LineCount(), 1);
        // grab forces a full paint, so layout runs at the current scroll position before the next
        // step.
        view->grab();
        Key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(view->SelStart(), size + 3);
        view->grab();
        EXPECT_GT(view->TopPiece(), 0);
        Key(Qt::Key_Left, Qt::ShiftModifier);
        Key(Qt::Key_Left, Qt::ShiftModifier);
        Key(Qt::Key_Left, Qt::ShiftModifier);
        EXPECT_EQ(view->SelectedText(), "END");
        Key(Qt::Key_PageUp);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        view->grab();
        view->resize(300, 150);
        view->grab();
        Key(Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(view->TopPiece(), 0);
        EXPECT_EQ(view->SelStart(), 0);
    }
}

TEST_F(TextViewTest, FontAndColour) {
    QFont font = view->Font();
    font.setPointSize(font.pointSize() + 6);
    view->SetFont(font);
    EXPECT_EQ(view->Font().pointSize(), font.pointSize());
    view->SetTextColor(Qt::red);
    EXPECT_EQ(view->TextColor(), QColor(Qt::red));
    // An invalid colour is kept as given, and TextColor reports it as invalid.
    view->SetTextColor(QColor());
    EXPECT_FALSE(view->TextColor().isValid());
    Show("abc");
    view->grab();
}

TEST_F(TextViewTest, AGrowingLongLineStaysWhole) {
    // The open last line grows past several pieces; what the view has walked of it stays valid.
    QByteArray first;
    while (first.size() < TextPieceUnits * 3 + 100) first += "abc \xE3\x81\x82 ";
    first += "\xE3\x81";  // ends inside a character
    auto document = TextDocument::FromBytes(first);
    view->SetScrollBars(TextView::ScrollBars::Both);
    view->SetDocument(document);
    Key(Qt::Key_End, Qt::ControlModifier);
    view->grab();
    // The first byte of more is the last byte of the character that first ended inside, so the
    // grown text decodes with that character whole.
    QByteArray more = "\x82";
    while (more.size() < TextPieceUnits * 2) more += " xyz";
    more += " TAIL";
    DocumentGrowth growth;
    ASSERT_EQ(DocumentBuilder::GrowFrom(document, std::make_shared<MemorySource>(first + more),
                                        first.size() + more.size(), &growth),
              DocumentBuilder::Status::Ok);
    document->CommitGrowth(growth);
    view->ShowDocument(document);
    // The view's text equals the full bytes decoded at once, so nothing was lost or doubled where
    // the old end met the new bytes.
    EXPECT_EQ(view->Text(), QString::fromUtf8(first + more));
    Key(Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i) Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view->SelectedText(), "TAIL");
    view->grab();
    // Walking back over every piece boundary lands exactly on the line's start.
    view->SetCaret(view->TextLength());
    Key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->SelLength(), view->TextLength());
}
