#include "CachedScrollBar.h"
#include "ChangeMarkPainting.h"
#include "ScrollBarLook.h"
#include "TextView.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

struct TrackMarksCase {
    const char* name;
    std::vector<LineRun> runs;
    qint64 lines;
    std::vector<TrackMark> marks;
};

TEST(TrackMarks, RunsBecomeWholePixelsAtLeastTwoHighAndRunsThatMeetShareOne) {
    // A groove of 100 pixels from y = 10.
    const TrackMarksCase cases[] = {
        {"no runs", {}, 1000, {}},
        {"one line of a hundred", {{50, 51}}, 100, {{60, 62}}},
        {"a run of half the text", {{0, 50}}, 100, {{10, 60}}},
        {"a fraction of a pixel rounds outwards", {{1, 3}}, 1000, {{10, 12}}},
        {"runs within a pixel share a mark", {{100, 101}, {102, 103}, {109, 110}}, 1000, {{20, 22}}},
        {"runs apart keep their own marks", {{10, 20}, {50, 60}}, 100, {{20, 30}, {60, 70}}},
        {"the end of a long log", {{1, 10000}}, 10000, {{10, 110}}},
    };
    for (const TrackMarksCase& c : cases) EXPECT_EQ(TrackMarks(c.runs, c.lines, 10, 100), c.marks) << c.name;
    EXPECT_TRUE(TrackMarks({{0, 5}}, 10, 0, 0).empty());
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Lets every paint asked for so far in probe's window be done: the window paints all that is
// dirty in it at once, so once a paint of probe asked for now has come, so have those asked for
// before it. No wait on a timer: the test waits for that paint.
void FlushPaints(QWidget& probe) {
    PaintCounter counter;
    probe.installEventFilter(&counter);
    probe.update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));
    probe.removeEventFilter(&counter);
}

TEST(ChangeMarkScrollBar, RepaintsOnlyWhenWhatItShowsChanges) {
    TextView view;
    view.resize(300, 200);
    view.SetScrollBars(TextView::ScrollBars::Vertical);
    QByteArray text;
    for (int i = 0; i < 5000; ++i) text += "line\n";
    view.SetDocument(TextDocument::FromBytes(text));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* bar = qobject_cast<ChangeMarkScrollBar*>(view.verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    bar->setValue(bar->maximum());
    FlushPaints(*view.viewport());
    PaintCounter counter;
    bar->installEventFilter(&counter);
    const ScrollBarLook before = bar->Look();
    // A few lines more under a handle at its least length, at the end: nothing moves.
    // The range first, then the value, as the view sets them.
    bar->setMaximum(bar->maximum() + 3);
    bar->setValue(bar->maximum());
    FlushPaints(*view.viewport());
    EXPECT_EQ(bar->Look(), before);
    EXPECT_EQ(counter.paints, 0);
    // Back to the top: the handle moves, and is painted there.
    bar->setValue(0);
    FlushPaints(*view.viewport());
    EXPECT_NE(bar->Look(), before);
    EXPECT_GT(counter.paints, 0);
}

TEST(CachedScrollBar, ItsCopyShowsWhatThePlainBarShows) {
    QWidget window;
    window.resize(60, 220);
    QScrollBar plain(Qt::Vertical, &window);
    CachedScrollBar cached(Qt::Vertical, &window);
    plain.setGeometry(0, 0, 16, 200);
    cached.setGeometry(30, 0, 16, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The bar drawn anew, then from its copy, then anew after the handle moved.
    const int values[] = {0, 0, 500, 1000};
    for (QScrollBar* bar : {&plain, static_cast<QScrollBar*>(&cached)}) bar->setRange(0, 1000);
    for (int value : values) {
        for (QScrollBar* bar : {&plain, static_cast<QScrollBar*>(&cached)}) bar->setValue(value);
        cached.update();
        QTest::qWait(20);
        // Both over the same background, as the window shows them.
        const QImage shown = window.grab().toImage();
        const QImage a = shown.copy(cached.geometry());
        const QImage b = shown.copy(plain.geometry());
        ASSERT_EQ(a.size(), b.size());
        // The style's soft shades blended in a pixmap may round a few units apart; the handle,
        // the arrows and the groove are where they are on the plain bar.
        int worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y);
                const QColor q = b.pixelColor(x, y);
                worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                  std::abs(p.blue() - q.blue())});
            }
        EXPECT_LE(worst, 8) << value;
    }
}

}  // namespace
