/*
 * Tests the accessible text interface a TextView gets from AttachAccessibility: its role and
 * state, offsets that count each line break as two units, text read by character, word and line,
 * caps on how much text one call hands over, and the caret, selection, insert and update events it
 * sends. Each test starts from a shown, focused view holding "one two\nthree\n\nlast", with the
 * announcer's events routed through Record into the file-wide told list. Flush delivers
 * announcements the announcer is still holding back for pacing, so tests call it before checking
 * anything that may be waiting.
 */
#include "TextViewAccessible.h"

#include "ByteSource.h"
#include "DocumentBuilder.h"
#include "TextView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// What the view told assistive technologies, as a bridge would get it.
struct Told {
    // Fields an event kind does not carry keep these defaults: -1 for positions and an empty text.
    QAccessible::Event type = QAccessible::TextCaretMoved;
    int position = -1;
    int selStart = -1;
    int selEnd = -1;
    QString text;
};
// Global because Record is a plain function handed over as the sink; SetUp empties it, and tests
// clear it again before each step whose events they check.
std::vector<Told> told;

// Copies out what each of the four text event kinds carries; any other kind returns before
// push_back, so told holds only text events in the order they came.
void Record(QAccessibleEvent* event) {
    Told t;
    t.type = event->type();
    // Each static_cast below is chosen by the event's own type, so it always matches the subclass
    // the switch case names.
    switch (event->type()) {
    case QAccessible::TextCaretMoved:
        t.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        t.position = selection->cursorPosition();
        t.selStart = selection->selectionStart();
        t.selEnd = selection->selectionEnd();
        break;
    }
    case QAccessible::TextInserted: {
        auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        t.position = insert->changePosition();
        t.text = insert->textInserted();
        break;
    }
    // An update is recorded like an insert, by its change position and the text it inserts; the
    // text it removes is not kept.
    case QAccessible::TextUpdated: {
        auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        t.position = update->changePosition();
        t.text = update->textInserted();
        break;
    }
    default: return;
    }
    told.push_back(t);
}

// Builds a fresh view for each test, so no caret, selection or pacing state carries over from one
// test to the next.
class TextViewAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        announcer = AttachAccessibility(view.get());
        view->resize(400, 200);
        view->show();
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The sink is installed only after this first load has been flushed, and told is emptied
        // after that, so a test sees only the events its own steps cause.
        Show("one two\nthree\n\nlast");
        // The offscreen platform has no bridge, and Qt drops events while none listens.
        announcer->SetEventSink(Record);
        told.clear();
    }

    // Replacing the document and then flushing makes this load fully announced before the test
    // goes on.
    void Show(const QByteArray& bytes) {
        view->SetDocument(TextDocument::FromBytes(bytes));
        announcer->Flush();
    }

    // Looks the interface up on every call rather than keeping it; the result is null when the
    // view has no accessible interface or that interface has no text part.
    QAccessibleTextInterface* Text() {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view.get());
        return face ? face->textInterface() : nullptr;
    }

    std::unique_ptr<TextView> view;
    TextViewAnnouncer* announcer = nullptr;
};

}  // namespace

TEST_F(TextViewAccessibleTest, IsAReadOnlyMultiLineTextThatCountsBreaksAsTwo) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::EditableText);
    EXPECT_TRUE(face->state().readOnly);
    EXPECT_TRUE(face->state().multiLine);
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
    ASSERT_NE(Text(), nullptr);
    // The 19 bytes, with their three \n each counted as \r\n, make 22 offsets: "one two" 0–7, a
    // break 7–9, "three" 9–14, a break 14–16, the empty line's break 16–18 and "last" 18–22.
    EXPECT_EQ(Text()->characterCount(), 22);
    EXPECT_EQ(Text()->text(0, 22), "one two\r\nthree\r\n\r\nlast");
    EXPECT_EQ(Text()->text(4, 12), "two\r\nthr");
    // An end of -1 reads on to the end of the text.
    EXPECT_EQ(Text()->text(18, -1), "last");
}

// Offsets of "one two\r\nthree\r\n\r\nlast": lines at 0, 9, 16 and 18.
TEST_F(TextViewAccessibleTest, TextAtBeforeAndAfterAnOffsetByCharacterWordAndLine) {
    enum Where { At, Before, After };
    struct Case {
        Where where;
        QAccessible::TextBoundaryType boundary;
        int offset;
        int start;
        int end;
        const char16_t* text;
    };
    // A break is one character of two offsets (offset 7 gives 7–9). At the end, or before the
    // first line, or after the last, the result is empty, with start and end set to that edge.
    const Case cases[] = {
        {At, QAccessible::CharBoundary, 0, 0, 1, u"o"},
        {At, QAccessible::CharBoundary, 7, 7, 9, u"\r\n"},
        {At, QAccessible::CharBoundary, 22, 22, 22, u""},
        {After, QAccessible::CharBoundary, 6, 7, 9, u"\r\n"},
        {Before, QAccessible::CharBoundary, 9, 7, 9, u"\r\n"},
        {At, QAccessible::WordBoundary, 1, 0, 3, u"one"},
        {At, QAccessible::WordBoundary, 3, 3, 4, u" "},
        {At, QAccessible::WordBoundary, 5, 4, 7, u"two"},
        {After, QAccessible::WordBoundary, 0, 3, 4, u" "},
        {Before, QAccessible::WordBoundary, 5, 3, 4, u" "},
        {At, QAccessible::LineBoundary, 5, 0, 9, u"one two\r\n"},
        {At, QAccessible::LineBoundary, 9, 9, 16, u"three\r\n"},
        {At, QAccessible::LineBoundary, 16, 16, 18, u"\r\n"},
        {At, QAccessible::LineBoundary, 22, 18, 22, u"last"},
        {Before, QAccessible::LineBoundary, 10, 0, 9, u"one two\r\n"},
        {Before, QAccessible::LineBoundary, 2, 0, 0, u""},
        {After, QAccessible::LineBoundary, 0, 9, 16, u"three\r\n"},
        {After, QAccessible::LineBoundary, 20, 22, 22, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "where " << c.where << ", boundary " << c.boundary << ", offset "
                                        << c.offset);
        int start = -1;
        int end = -1;
        const QString text = c.where == At       ? Text()->textAtOffset(c.offset, c.boundary, &start, &end)
                             : c.where == Before ? Text()->textBeforeOffset(c.offset, c.boundary, &start, &end)
                                                 : Text()->textAfterOffset(c.offset, c.boundary, &start, &end);
        EXPECT_EQ(text, QString::fromUtf16(c.text));
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(TextViewAccessibleTest, ACharacterOutsideTheBasicPlaneIsOneCharacterOfTwoOffsets) {
    // The four UTF-8 bytes are one character above U+FFFF, which is two UTF-16 units, so it spans
    // offsets 1 to 3 and "z" begins at 3.
    Show("a\xF0\x9F\x98\x80z");
    int start = -1;
    int end = -1;
    EXPECT_EQ(Text()->textAtOffset(1, QAccessible::CharBoundary, &start, &end), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
}

// A line of 200,000 characters among others: the count is the whole, every text handed over is
// bounded, and a line is given as the window of it that holds the offset.
TEST_F(TextViewAccessibleTest, AHugeLineIsNeverHandedOverWhole) {
    const int kLong = 200'000;
    Show("first\n" + QByteArray(kLong, 'a') + "\nlast");
    // "first" is 5 units and its break is 2 more, so the long line starts at 7.
    const int longStart = 7;
    EXPECT_EQ(Text()->characterCount(), 7 + kLong + 2 + 4);
    EXPECT_EQ(Text()->text(0, Text()->characterCount()).size(), TextViewAccessible::kMostUnits);
    int start = -1;
    int end = -1;
    const QString line = Text()->textAtOffset(longStart + 150'000, QAccessible::LineBoundary, &start, &end);
    EXPECT_EQ(line.size(), TextViewAccessible::kMostUnits);
    // The line is cut into windows of kMostUnits counted from its own start, and an offset 150,000
    // into the line lands in the third of those windows.
    EXPECT_EQ(start, longStart + 2 * TextViewAccessible::kMostUnits);
    EXPECT_EQ(end - start, TextViewAccessible::kMostUnits);
    // The word around this offset is the whole run of 200,000 'a's; only a bounded slice of it is
    // returned.
    EXPECT_LE(Text()->textAtOffset(longStart + 1000, QAccessible::WordBoundary, &start, &end).size(), 512);
    EXPECT_LE(Text()->textAfterOffset(0, QAccessible::NoBoundary, &start, &end).size(), TextViewAccessible::kMostUnits);
    EXPECT_EQ(Text()->textAtOffset(Text()->characterCount(), QAccessible::LineBoundary, &start, &end), "last");
}

TEST_F(TextViewAccessibleTest, KeysTellTheCaretAndTheSelectionAndWhereTheCaretIs) {
    QTest::keyClick(view.get(), Qt::Key_Down);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].type, QAccessible::TextCaretMoved);
    // Down from offset 0 goes to 9, the start of "three".
    EXPECT_EQ(told[0].position, 9);
    EXPECT_EQ(Text()->cursorPosition(), 9);

    told.clear();
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
    // Only the first event is checked, so this is an at-least check: Shift+End may send more than
    // one event.
    ASSERT_GE(told.size(), 1u);
    EXPECT_EQ(told[0].type, QAccessible::TextSelectionChanged);
    EXPECT_EQ(told[0].selStart, 9);
    EXPECT_EQ(told[0].selEnd, 14);
    EXPECT_EQ(Text()->selectionCount(), 1);
    int start = -1;
    int end = -1;
    Text()->selection(0, &start, &end);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 14);
    EXPECT_EQ(Text()->cursorPosition(), 14);

    // Grown at its start, a selection has its caret there.
    QTest::keyClick(view.get(), Qt::Key_End);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Text()->cursorPosition(), 12);

    told.clear();
    QTest::keyClick(view.get(), Qt::Key_Home, Qt::ControlModifier);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().type, QAccessible::TextCaretMoved);
    EXPECT_EQ(told.back().position, 0);
    EXPECT_EQ(Text()->selectionCount(), 0);
}

// A rewrite is told at once with the new text's first lines; loads that follow within the pace
// wait for it, and are told as one round.
TEST_F(TextViewAccessibleTest, LoadsAreToldPacedAndARewriteGivesTheNewStart) {
    // Without a Flush, exactly one update is expected already, carrying the new text from offset 0
    // with its \n reported as \r\n.
    view->SetDocument(TextDocument::FromBytes("new text\nsecond"));
    AnnounceLoad(view.get(), false);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].type, QAccessible::TextUpdated);
    EXPECT_EQ(told[0].position, 0);
    EXPECT_EQ(told[0].text, "new text\r\nsecond");

    told.clear();
    view->SetDocument(TextDocument::FromBytes("again"));
    AnnounceLoad(view.get(), false);
    view->SetDocument(TextDocument::FromBytes("and again"));
    AnnounceLoad(view.get(), false);
    // Both loads come within the pacing interval of the rewrite, so nothing is told until the
    // Flush, and then only one update, carrying the text of the later load.
    EXPECT_TRUE(told.empty());
    announcer->Flush();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, "and again");
}

// An append is told as text inserted at the old end, its last kMostEventUnits characters when a
// burst brought more, and the caret a window put at the end is told after it.
TEST_F(TextViewAccessibleTest, AnAppendIsToldAsInsertedAtTheEndByItsLastCharacters) {
    const QByteArray first = "head\n";
    auto document = TextDocument::FromBytes(first);
    view->SetDocument(document);
    announcer->Flush();
    told.clear();

    // Grows the same document object in place from the whole byte string and shows it again,
    // rather than setting a new document.
    auto grow = [&](const QByteArray& bytes) {
        DocumentGrowth growth;
        ASSERT_EQ(DocumentBuilder::GrowFrom(document, std::make_shared<MemorySource>(bytes), bytes.size(), &growth),
                  DocumentBuilder::Status::Ok);
        document->CommitGrowth(growth);
        view->ShowDocument(document);
    };
    grow(first + "tail\n");
    view->SetCaret(view->TextLength());
    AnnounceLoad(view.get(), true);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].type, QAccessible::TextInserted);
    // "head\n" takes offsets 0–6, so the appended "tail\n" begins at 6 and the end is 12.
    EXPECT_EQ(told[0].position, 6);
    EXPECT_EQ(told[0].text, "tail\r\n");
    EXPECT_EQ(told[1].type, QAccessible::TextCaretMoved);
    EXPECT_EQ(told[1].position, 12);

    told.clear();
    QByteArray burst;
    for (int k = 0; k < 2000; ++k) burst += "line " + QByteArray::number(k) + "\n";
    grow(first + "tail\n" + burst);
    AnnounceLoad(view.get(), true);
    // The burst comes within the pacing interval of the first append, so Flush is needed before
    // its announcement arrives.
    announcer->Flush();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0].type, QAccessible::TextInserted);
    EXPECT_EQ(told[0].text.size(), TextViewAnnouncer::kMostEventUnits);
    EXPECT_TRUE(told[0].text.endsWith("line 1999\r\n"));
    EXPECT_EQ(told[0].position + told[0].text.size(), view->TextLength());
}
