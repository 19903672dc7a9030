/*
 * Checks how long lines are cut into parts for drawing. DrawnSpan picks the span of a piece to lay
 * out around the visible units. NeedsWholeDraw says which texts must be laid out whole, and
 * FormatsOfPart moves format ranges into a part's own counting. The pixel tests draw a piece
 * whole, as a part from PartToDraw, and as a head from PieceToPaint, and require identical images
 * of the view. The direction-control tests check that bidirectional controls are replaced one for
 * one by marks, that directionMarks lists exactly their positions, and that DirectionMarkFormats
 * colours them in merged runs.
 */
#include "DirectionControls.h"
#include "DrawnSpan.h"
#include "PieceLayouts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>

namespace {

// One DrawnSpan row: a piece of length units, the view from firstShown up to endShown, and the
// span expected back as {first, end}.
struct SpanCase {
    const char* name;
    qint64 length;
    qint64 firstShown;
    qint64 endShown;
    UnitSpan expected;
};

class DrawnSpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(DrawnSpanTest, BlocksAroundWhatIsShown) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(DrawnSpan(c.length, c.firstShown, c.endShown), c.expected);
}

// Apart from the whole-piece rows, every expected span starts on a multiple of 256 and ends on one
// or at the piece's end: ShortLastBlock keeps 4100 rather than rounding up to 4352. The slack rows
// show a margin around the view: 240 lies in the first block yet pulls in the second, and 270 lies
// in the second yet pulls in the first, while Middle's 1100 to 1200 stays within 1024 to 1280. A
// view past the end gives the empty span at the end, and an empty view at 0 still gives the first
// block.
INSTANTIATE_TEST_SUITE_P(Table, DrawnSpanTest,
                         ::testing::Values(SpanCase{"ShortPieceWhole", 300, 100, 150, {0, 300}},
                                           SpanCase{"WholeAtTheLimit", DrawnWholeUnits, 0, 10, {0, DrawnWholeUnits}},
                                           SpanCase{"LeftEdge", 4096, 0, 115, {0, 256}},
                                           SpanCase{"SlackReachesTheNextBlock", 4096, 0, 240, {0, 512}},
                                           SpanCase{"SlackReachesThePreviousBlock", 4096, 270, 400, {0, 512}},
                                           SpanCase{"Middle", 4096, 1100, 1200, {1024, 1280}},
                                           SpanCase{"SmallScrollSamePart", 4096, 1110, 1210, {1024, 1280}},
                                           SpanCase{"EndOfPiece", 4096, 4000, 4096, {3840, 4096}},
                                           SpanCase{"ShortLastBlock", 4100, 4050, 4100, {3840, 4100}},
                                           SpanCase{"ViewPastTheEnd", 4096, 5000, 5100, {4096, 4096}},
                                           SpanCase{"NothingShownYet", 4096, 0, 0, {0, 256}}),
                         [](const auto& row) { return std::string(row.param.name); });

// One NeedsWholeDraw row: UTF-16 text and whether it must be drawn as a whole piece.
struct WholeCase {
    const char* name;
    const char16_t* text;
    bool whole;
};

class NeedsWholeDrawTest : public ::testing::TestWithParam<WholeCase> {};

TEST_P(NeedsWholeDrawTest, RightToLeftAndBidiControls) {
    EXPECT_EQ(NeedsWholeDraw(QStringView(GetParam().text)), GetParam().whole);
}

// True rows hold right-to-left letters or digits, or marks, overrides and isolates; left-to-right
// scripts, emoji and the zero-width joiner stay false. Emoji and AstralRightToLeft are both
// surrogate pairs, so the function has to tell such characters apart by code point, not by code
// unit alone.
INSTANTIATE_TEST_SUITE_P(
    Table, NeedsWholeDrawTest,
    ::testing::Values(WholeCase{"Ascii", u"2026-12-16 ERROR disk\tfull", false},
                      WholeCase{"LatinAndGreek", u"café ñ Ωμέγα", false},
                      WholeCase{"Japanese", u"エラーが発生しました 致命的", false},
                      WholeCase{"Emoji", u"ok \U0001F600 done", false}, WholeCase{"Hebrew", u"log שלום end", true},
                      WholeCase{"Arabic", u"x مرحبا", true}, WholeCase{"ArabicDigits", u"n=\u0661\u0662", true},
                      WholeCase{"RightToLeftMark", u"a\u200Fb", true}, WholeCase{"Override", u"a\u202Eb", true},
                      WholeCase{"ZeroWidthJoiner", u"a\u200Db", false}, WholeCase{"Isolate", u"a\u2067b\u2069", true},
                      WholeCase{"AstralRightToLeft", u"a \U00010800", true}),
    [](const auto& row) { return std::string(row.param.name); });

// A range is kept only if it overlaps the span {100, 200}; it is clipped to the span and shifted
// so 100 becomes 0, in input order. {0, 10} and {250, 5} fall outside and go. {90, 20} covers 100
// to 110 and becomes {0, 10}, and {150, 10} becomes {50, 10}. {190, 30} is cut at 200 to {90, 10},
// and {95, 200} is cut to the whole part, {0, 100}.
TEST(FormatsOfPartTest, CutToThePartAndCountedFromItsStart) {
    QTextCharFormat format;
    const QList<QTextLayout::FormatRange> formats{{0, 10, format},   {90, 20, format}, {150, 10, format},
                                                  {190, 30, format}, {250, 5, format}, {95, 200, format}};
    const QList<QTextLayout::FormatRange> part = FormatsOfPart(formats, {100, 200});
    ASSERT_EQ(part.size(), 4);
    EXPECT_EQ(std::make_pair(part[0].start, part[0].length), std::make_pair(0, 10));
    EXPECT_EQ(std::make_pair(part[1].start, part[1].length), std::make_pair(50, 10));
    EXPECT_EQ(std::make_pair(part[2].start, part[2].length), std::make_pair(90, 10));
    EXPECT_EQ(std::make_pair(part[3].start, part[3].length), std::make_pair(0, 100));
}

// A long line drawn from its parts or a head must look as drawn whole: same pixels in view.
struct PixelCase {
    const char* name;
    const char* unit;  // repeated into a line of LineUnits
    qint64 piece;
    int scroll;  // pixels from the piece's start
};

// Width of each image, and of the stretch asked for, from scroll to scroll + ViewWidth.
constexpr int ViewWidth = 400;

class DrawnPixelsTest : public ::testing::TestWithParam<PixelCase> {
protected:
    // Repeats unit until the line holds at least 30000 bytes, long enough to have a piece 1, and
    // ends it with a newline.
    static QByteArray Line(const char* unit) {
        QByteArray line;
        while (line.size() < 30000) line += unit;
        return line + "\n";
    }

    // Paints into a white image placed at x minus the case's scroll, so the same stretch of the
    // piece lands on the image whichever layout draws it, clipped to the image.
    QImage Draw(const QTextLayout& layout, qreal x, const QList<QTextLayout::FormatRange>& formats, int rowHeight) {
        QImage image(ViewWidth, rowHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        layout.draw(&painter, QPointF(x - GetParam().scroll, 0), formats, QRectF(0, 0, ViewWidth, rowHeight));
        return image;
    }
};

TEST_P(DrawnPixelsTest, SameAsTheWholePiece) {
    const PixelCase& c = GetParam();
    const auto document = TextDocument::FromBytes(Line(c.unit));
    PieceLayouts whole;
    whole.SetDocument(document.get());
    // The piece laid out whole; its drawing with the uncut formats is the reference every other
    // drawing must match.
    const auto piece = whole.Piece(c.piece);
    QTextCharFormat selected;
    selected.setBackground(Qt::blue);
    selected.setForeground(Qt::white);
    // A selection across the part's ends and one inside the view.
    const QList<QTextLayout::FormatRange> formats{{0, 1000, selected}, {1010, 5, selected}};
    const int height = whole.RowHeight();
    const QImage expected = Draw(piece->layout, 0, formats, height);

    // The part's layout must not be the whole one, and the formats are cut to its span so they
    // count from the part's start.
    const PieceDrawing part = whole.PartToDraw(*piece, c.scroll, c.scroll + ViewWidth);
    EXPECT_NE(part.layout, &piece->layout) << "drawn from a part";
    EXPECT_TRUE(Draw(*part.layout, part.x, FormatsOfPart(formats, part.span), height) == expected) << "part";

    // A second PieceLayouts on which Piece was never called, checked through PieceToPaint and then
    // PartToDraw.
    PieceLayouts fresh;
    fresh.SetDocument(document.get());
    const auto head = fresh.PieceToPaint(c.piece, c.scroll, c.scroll + ViewWidth);
    if (c.scroll == 0) {
        EXPECT_TRUE(head->head) << "drawn from a head";
    }
    const PieceDrawing headPart = fresh.PartToDraw(*head, c.scroll, c.scroll + ViewWidth);
    // When PartToDraw hands back the head's own layout, the formats already count from the piece's
    // start and go in uncut; otherwise they are cut to the part's span.
    EXPECT_TRUE(Draw(*headPart.layout, headPart.x,
                     headPart.layout == &head->layout ? formats : FormatsOfPart(formats, headPart.span),
                     height) == expected)
        << "head";
}

// Rows repeat ASCII, tabs, Japanese, combining marks, emoji or direction controls, and scroll to
// the left edge or into the middle of piece 0 or 1; at scroll 0 a head is required.
INSTANTIATE_TEST_SUITE_P(Table, DrawnPixelsTest,
                         ::testing::Values(PixelCase{"AsciiLeftEdge", "2026-12-16 [INFO] worker id=42 ", 0, 0},
                                           PixelCase{"AsciiMiddle", "2026-12-16 [INFO] worker id=42 ", 0, 6000},
                                           PixelCase{"AsciiSecondPiece", "abc def ghi ", 1, 3000},
                                           PixelCase{"TabsMiddle", "col\tvalue\t\tx\t", 0, 5000},
                                           PixelCase{"TabsLeftEdge", "col\tvalue\t\tx\t", 1, 0},
                                           PixelCase{"JapaneseMiddle", "エラーが発生 ERROR ", 0, 9000},
                                           PixelCase{"CombiningMarks", "e\xCC\x81t\xC3\xA9 ", 0, 4000},
                                           PixelCase{"Emoji", "ok \xF0\x9F\x98\x80 ", 0, 2500},
                                           PixelCase{"DirectionControls", "a\xE2\x80\xAEtxt.exe \xE2\x81\xA6x ", 0,
                                                     3000}),
                         [](const auto& row) { return std::string(row.param.name); });

// A bidirectional control is drawn as a mark that reorders nothing: each character stands to the
// right of the one before it, as stored, and the layout keeps one unit for each unit of the text.
struct ControlCase {
    const char* name;
    const char16_t* text;
};

class DirectionControlLayoutTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(DirectionControlLayoutTest, DrawnInStoredOrder) {
    // The text goes through UTF-8 into a one-line document and comes back as the layout of piece
    // 0.
    const QString text = QString::fromUtf16(GetParam().text);
    const auto document = TextDocument::FromBytes(text.toUtf8() + "\n");
    PieceLayouts layouts;
    layouts.SetDocument(document.get());
    const auto piece = layouts.Piece(0);
    const QString shown = piece->layout.text();
    // Marks replace controls one for one, so each index in the layout matches the same index in
    // the text.
    ASSERT_EQ(shown.size(), text.size());
    std::vector<int> marks;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t mark = DirectionControlMark(text[i].unicode());
        // A zero from DirectionControlMark means the unit is shown as it is; otherwise the layout
        // holds the mark there and the index must be in directionMarks.
        EXPECT_EQ(shown[i].unicode(), mark ? mark : text[i].unicode()) << i;
        if (mark) marks.push_back(i);
    }
    EXPECT_FALSE(marks.empty());
    EXPECT_EQ(piece->directionMarks, marks);
    const QTextLine row = piece->layout.lineAt(0);
    // Strictly rising caret positions from each index to the next, up to the end, show that
    // nothing was reordered into right-to-left runs.
    for (int i = 0; i < text.size(); ++i) EXPECT_LT(row.cursorToX(i), row.cursorToX(i + 1)) << i;
}

// Rows cover overrides, embeddings, isolates, the three marks, an override among full-width
// Japanese, and closing controls with no opener.
INSTANTIATE_TEST_SUITE_P(Table, DirectionControlLayoutTest,
                         ::testing::Values(ControlCase{"RightToLeftOverride", u"invoice\u202Etxt.exe"},
                                           ControlCase{"LeftToRightOverride", u"a\u202Dbc\u202Cd"},
                                           ControlCase{"Embeddings", u"a\u202Bbc\u202Cd\u202Aef\u202C"},
                                           ControlCase{"Isolates", u"x\u2067ab\u2069 \u2066cd\u2069 \u2068ef\u2069"},
                                           ControlCase{"Marks", u"a\u200Fb\u200Ec\u061Cd"},
                                           ControlCase{"OverrideInJapanese", u"請求書\u202Eｔｘｔ．ｅｘｅ"},
                                           ControlCase{"UnpairedEnds", u"12\u202C34\u2069"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Right-to-left text still reads from right to left, with the controls among it shown as marks.
TEST(DirectionControlDrawingTest, RightToLeftTextStaysRightToLeft) {
    // "log " is 0 to 3, the Hebrew word 4 to 7, the right-to-left mark 8, " end " 9 to 13 and the
    // Arabic word 14 to 18.
    const QString text = QStringLiteral(u"log \u05E9\u05DC\u05D5\u05DD\u200F end \u0645\u0631\u062D\u0628\u0627");
    const auto document = TextDocument::FromBytes(text.toUtf8() + "\n");
    PieceLayouts layouts;
    layouts.SetDocument(document.get());
    const auto piece = layouts.Piece(0);
    EXPECT_EQ(piece->directionMarks, std::vector<int>{8});
    const QTextLine row = piece->layout.lineAt(0);
    // Within the Hebrew word and the Arabic one, from right to left; the Latin words left to right.
    for (int i = 5; i < 7; ++i) EXPECT_GT(row.cursorToX(i), row.cursorToX(i + 1)) << i;
    for (int i = 15; i < 19; ++i) EXPECT_GT(row.cursorToX(i), row.cursorToX(i + 1)) << i;
    for (int i = 0; i < 3; ++i) EXPECT_LT(row.cursorToX(i), row.cursorToX(i + 1)) << i;
}

// Every layout of a long line, whole, wrapped or a head, lists the marks it holds and no others.
TEST(DirectionControlDrawingTest, EveryLayoutListsItsOwnMarks) {
    // Two controls per repeat, to at least 40000 bytes, so the line falls into several pieces and
    // every piece must hold marks.
    QByteArray line;
    while (line.size() < 40000) line += "name\xE2\x80\xAEtxt.exe \xE2\x80\x8F";
    const auto document = TextDocument::FromBytes(line + "\n");
    for (const qreal wrap : {0.0, 300.0}) {
        PieceLayouts layouts;
        layouts.SetDocument(document.get());
        layouts.SetWrapWidth(wrap);
        // The head comes first, before Piece has built any piece on these layouts.
        std::vector<std::shared_ptr<const ShownPiece>> pieces{layouts.PieceToPaint(1, 0, 400)};
        // The pieces of the long line; the empty line after it holds none.
        for (qint64 piece = 0; piece + 1 < TotalPieces(*document); ++piece) pieces.push_back(layouts.Piece(piece));
        for (const auto& piece : pieces) {
            const QString text = piece->layout.text();
            std::vector<int> marks;
            for (int i = 0; i < text.size(); ++i)
                if (text[i] == u'\u21C7' || text[i] == u'\u21BC') marks.push_back(i);
            EXPECT_FALSE(marks.empty());
            EXPECT_EQ(piece->directionMarks, marks) << "wrap " << wrap << " piece " << piece->piece;
        }
    }
}

TEST(DirectionMarkFormatsTest, OneRangeForAdjacentMarks) {
    // Indices 5, 6 and 7 touch and merge into {5, 3}, while 2 and 9 stand alone, giving three
    // ranges, each with the colour as foreground.
    const QList<QTextLayout::FormatRange> formats = DirectionMarkFormats({2, 5, 6, 7, 9}, Qt::gray);
    ASSERT_EQ(formats.size(), 3);
    EXPECT_EQ(std::make_pair(formats[0].start, formats[0].length), std::make_pair(2, 1));
    EXPECT_EQ(std::make_pair(formats[1].start, formats[1].length), std::make_pair(5, 3));
    EXPECT_EQ(std::make_pair(formats[2].start, formats[2].length), std::make_pair(9, 1));
    EXPECT_EQ(formats[1].format.foreground().color(), QColor(Qt::gray));
    EXPECT_TRUE(DirectionMarkFormats({}, Qt::gray).isEmpty());
}

}  // namespace
