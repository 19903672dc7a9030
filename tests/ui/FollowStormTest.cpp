#include "TextView.h"

#include "DocumentBuilder.h"
#include "FrameGate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

constexpr std::int64_t kMs = 1'000'000;

// Counts the paints of a widget, and the size of the text each showed.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* widget, const TextView& view) : view_(view) { widget->installEventFilter(this); }
    int paints = 0;
    qint64 shownBytes = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            shownBytes = view_.Document()->ByteSize();
        }
        return false;
    }

private:
    const TextView& view_;
};

// A view following a log that grows by appends, as the window's checks hand them over.
class FollowStormTest : public ::testing::TestWithParam<TextView::ScrollBars> {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->SetScrollBars(GetParam());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        for (int i = 0; i < 100; ++i) bytes += Line(i);
        document = TextDocument::FromBytes(bytes);
        view->SetDocument(document);
        Follow();
    }

    static QByteArray Line(int i) { return "line " + QByteArray::number(i) + " of the log\n"; }

    // Appends lines from..to (exclusive), then follows the end as the window does.
    void Append(int from, int to) {
        QByteArray added;
        for (int i = from; i < to; ++i) added += Line(i);
        AppendBytes(added);
    }

    void AppendBytes(const QByteArray& added) {
        bytes += added;
        DocumentGrowth growth;
        ASSERT_EQ(DocumentBuilder::GrowFrom(document, std::make_shared<MemorySource>(bytes), bytes.size(), &growth),
                  DocumentBuilder::Status::Ok);
        document->CommitGrowth(growth);
        view->ShowDocument(document);
        Follow();
    }

    void Follow() {
        view->SetCaret(view->TextLength() - 1);
        view->ScrollCaretRow();
    }

    // Layouts a paint of the view makes.
    quint64 LayoutsOfAPaint() {
        const quint64 before = PieceLayouts::LayoutsMade();
        view->grab();
        return PieceLayouts::LayoutsMade() - before;
    }

    std::unique_ptr<TextView> view;
    QByteArray bytes;
    std::shared_ptr<TextDocument> document;
};

}  // namespace

// An append of a few lines scrolls the follow by as many rows: only the open last line and the
// new ones are laid out; the lines still on screen keep their layouts.
TEST_P(FollowStormTest, AnAppendLaysOutOnlyTheLinesItChanged) {
    LayoutsOfAPaint();
    EXPECT_EQ(LayoutsOfAPaint(), 0u) << "a repaint of the same text";
    int next = 100;
    for (int lines : {1, 3, 2}) {
        Append(next, next + lines);
        next += lines;
        // The empty line after the old last break becomes a line of text, and a new empty one
        // follows the new lines.
        EXPECT_LE(LayoutsOfAPaint(), quint64(lines + 1)) << lines;
    }
}

// The window's checks come faster than the display's frames in a storm: a burst of appends
// within one frame is drawn by one repaint at the next frame, with the newest text; the first
// append after a quiet spell is drawn at once.
TEST_P(FollowStormTest, ABurstOfAppendsWithinOneFrameIsDrawnOnceAndAQuietOneAtOnce) {
    std::int64_t now = 0;
    FrameGate gate(view.get(), [&now] { return now; });
    PaintCounter counter(view->viewport(), *view);
    // Whatever the show left to draw is drawn.
    now = 1000 * kMs;
    QCoreApplication::processEvents();
    counter.paints = 0;

    int next = 100;
    for (int quiet = 0; quiet < 2; ++quiet) {
        SCOPED_TRACE(quiet);
        now += 1000 * kMs;
        const int before = counter.paints;
        Append(next, next + 1);
        ++next;
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, before + 1) << "the first append after a quiet spell";
        EXPECT_EQ(counter.shownBytes, bytes.size());
        for (int k = 0; k < 3; ++k) {
            now += 2 * kMs;
            Append(next, next + 2);
            next += 2;
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(counter.paints, before + 1) << "appends within the frame wait for the next one";
        now += 20 * kMs;
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > before + 1; }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, before + 2);
        EXPECT_EQ(counter.shownBytes, bytes.size()) << "the frame shows the newest text";
    }
}

// Through a storm of appends of every shape (a line, many, a last line left open and finished by
// the next write), each drawn as it came, the view draws what a view opened on the same text
// draws: no layout kept from before an append shows stale text.
TEST_P(FollowStormTest, ThroughAStormTheViewDrawsWhatAFreshLoadDraws) {
    TextView fresh;
    fresh.resize(view->size());
    fresh.SetScrollBars(GetParam());
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    // A line's rule colours are kept as its layouts are: a line finished by a write may match.
    HighlightRule finished;
    finished.pattern = QStringLiteral("finished");
    finished.background = {RuleTone::Exact, 0xFFC0C0};
    view->SetHighlightRules({finished});
    fresh.SetHighlightRules({finished});
    const auto drawnAlike = [&](const char* write) {
        fresh.SetDocument(TextDocument::FromBytes(bytes));
        fresh.SetCaret(fresh.TextLength() - 1);
        fresh.ScrollCaretRow();
        EXPECT_EQ(fresh.TopPiece(), view->TopPiece()) << write;
        EXPECT_EQ(view->grab().toImage(), fresh.grab().toImage()) << write;
    };
    const QByteArray writes[] = {
        "line a\n",   "line b\nline c\nline d\n", "an open li",           "ne, finished\n", "open again",
        " and again", " and closed\n\n",          "after an empty line\n"};
    int next = 100;
    for (int round = 0; round < 3; ++round) {
        for (const QByteArray& write : writes) {
            AppendBytes(write);
            drawnAlike(write.constData());
        }
        Append(next, next + 7 * round + 1);
        next += 7 * round + 1;
        drawnAlike("lines");
    }
}

INSTANTIATE_TEST_SUITE_P(WrappedOrNot, FollowStormTest,
                         ::testing::Values(TextView::ScrollBars::None, TextView::ScrollBars::Both));
