#include "TextView.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace {

// The colour most pixels of rect have in image: a row's background, whatever its glyphs.
QRgb Dominant(const QImage& image, const QRect& rect) {
    std::map<QRgb, int> seen;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) ++seen[image.pixel(x, y)];
    return std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

enum class Layer { Base, Match, Selection, Current };

// The layers of a match, from the bottom: other matches, the selection, the current match.
TEST(FindHighlightsTest, MatchesAreMarkedBeneathTheSelectionAndTheCurrentOneAboveIt) {
    struct Case {
        const char* name;
        std::optional<TextMatch> shown;      // found, so selected and current
        std::pair<qint64, qint64> selected;  // a selection made afterwards
        Layer first, between, second;
    };
    // "needle" at 3 and at 13.
    const Case cases[] = {
        {"matchesOnly", std::nullopt, {0, 0}, Layer::Match, Layer::Base, Layer::Match},
        {"foundSecond", TextMatch{13, 6}, {-1, 0}, Layer::Match, Layer::Base, Layer::Current},
        {"selectionOverAMatch", TextMatch{13, 6}, {0, 10}, Layer::Selection, Layer::Base, Layer::Current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextView view;
        view.resize(400, 100);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.SetDocument(TextDocument::FromBytes("xx needle xx needle xx\nno match here"));
        view.SetFindMatcher(std::make_shared<const LineMatcher>(FindQuery{"NEEDLE", false, false}));
        if (c.shown) view.ShowFoundMatch(*c.shown);
        if (c.selected.first >= 0) {
            view.SetCaret(c.selected.first);
            for (qint64 k = 0; k < c.selected.second; ++k) QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        }
        const QImage image = view.viewport()->grab().toImage();
        auto cell = [&](qint64 from, qint64 to) {
            const QRect a = view.OffsetRect(from);
            const QRect b = view.OffsetRect(to);
            return QRect(QPoint(a.x() + 2, a.top()), QPoint(b.x() - 2, a.bottom()));
        };
        const QPalette palette = view.palette();
        auto colour = [&](Layer layer) -> QRgb {
            switch (layer) {
            case Layer::Base: return palette.color(QPalette::Base).rgb();
            case Layer::Selection: return palette.color(QPalette::Highlight).rgb();
            case Layer::Current: return QColor(255, 150, 40).rgb();
            case Layer::Match: break;
            }
            return 0;
        };
        auto isLayer = [&](QRgb pixel, Layer layer) {
            if (layer != Layer::Match) return pixel == colour(layer);
            // A tint between the base and the highlight, neither of them.
            return pixel != colour(Layer::Base) && pixel != colour(Layer::Selection) && pixel != colour(Layer::Current);
        };
        EXPECT_TRUE(isLayer(Dominant(image, cell(3, 9)), c.first));
        EXPECT_TRUE(isLayer(Dominant(image, cell(10, 12)), c.between));
        EXPECT_TRUE(isLayer(Dominant(image, cell(13, 19)), c.second));
    }
}

// The marks of one line, as FindHighlights gives them for a piece that shows the whole line.
int MarksOf(FindHighlights& marks, const TextDocument& document, qint64 line) {
    QList<QTextLayout::FormatRange> ranges;
    const QString text = document.LineText(line);
    marks.AddMatches(document, line, document.LineCharStart(line), text, QPalette(), &ranges);
    return int(ranges.size());
}

// The marks are found under the same bounds as the search: a line on which the expression gives
// up is marked no further, as the count leaves it uncounted, and the lines after it are marked.
TEST(FindHighlightsTest, MarksStopWhereTheSearchGivesUp) {
    const auto document = TextDocument::FromBytes(QByteArray(20, 'a') + "X ab\nab\n");
    const auto matcher = std::make_shared<const LineMatcher>(FindQuery{"(a+)+b", true, true});
    FindHighlights marks;
    marks.SetMatcher(matcher);
    marks.BeginPaint(PaintBudget());
    EXPECT_EQ(MarksOf(marks, *document, 0), 0);
    EXPECT_EQ(MarksOf(marks, *document, 1), 1);
    const MatchCount count = CountMatches(DocumentSnapshot(document), *matcher, 0);
    EXPECT_EQ(count.closed, 1);
    EXPECT_EQ(count.closedGaveUp, 1);
}

// A paint whose budget is spent marks its first line only; the lines left are marked by the next
// paint, which is asked for.
TEST(FindHighlightsTest, ASpentBudgetLeavesLinesForTheNextPaint) {
    const auto document = TextDocument::FromBytes("ab\nab\nab\n");
    FindHighlights marks;
    marks.SetMatcher(std::make_shared<const LineMatcher>(FindQuery{"b", false, false}));
    const PaintBudget spent;
    // Only ever longer than the budget: what the clock says later never goes back.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(spent.Spent());
    marks.BeginPaint(spent);
    EXPECT_EQ(MarksOf(marks, *document, 0), 1);
    EXPECT_EQ(MarksOf(marks, *document, 1), 0);
    EXPECT_TRUE(marks.LeftWork());
    // A line marked once keeps its marks, whatever the budget.
    EXPECT_EQ(MarksOf(marks, *document, 0), 1);
    marks.BeginPaint(PaintBudget());
    EXPECT_FALSE(marks.LeftWork());
    EXPECT_EQ(MarksOf(marks, *document, 1), 1);
}

}  // namespace
