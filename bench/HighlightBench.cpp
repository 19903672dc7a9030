#include "BenchFigures.h"
#include "BenchView.h"

#include "LineHighlighter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// CPU time of the calling thread, in ms: on a shared machine a paint's wall time counts the
// other programs' turns too.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

constexpr int LineCount = 40000;
constexpr int Screens = 60;

// Log lines of 200 characters, most of them INFO, some warnings, errors and debug lines.
std::shared_ptr<TextDocument> LogOf200CharLines() {
    static const char* const levels[] = {"INFO", "INFO", "INFO", "WARN", "INFO", "ERROR", "DEBUG", "INFO"};
    QByteArray bytes;
    bytes.reserve(qsizetype(LineCount) * 201);
    for (int i = 0; i < LineCount; ++i) {
        QByteArray line = QByteArray("2026-12-16 12:00:") + QByteArray::number(10 + i % 50) + ".123 [" + levels[i % 8] +
                          "] worker-" + QByteArray::number(i % 7) +
                          " user=alice id=" + QByteArray::number(0x10000000 + i, 16) + " GET /api/items/" +
                          QByteArray::number(i) + " status=200 took 12 ms from 10.0.0." + QByteArray::number(i % 250) +
                          " ";
        while (line.size() < 200) line += "lorem ipsum dolor sit amet ";
        line.truncate(200);
        bytes += line + '\n';
    }
    return TextDocument::FromBytes(bytes);
}

HighlightRule Regex(const char* pattern, bool wholeLine, RuleColour background) {
    HighlightRule rule;
    rule.pattern = QString::fromUtf8(pattern);
    rule.regex = true;
    rule.wholeLine = wholeLine;
    rule.background = background;
    return rule;
}

std::vector<HighlightRule> TenUserRules() {
    const RuleColour green = ExactColour(0xC8F0C8);
    return {
        Regex("status=5\\d\\d", true, {RuleTone::SoftRed, 0}),
        Regex("timeout after \\d+ ms", true, {RuleTone::SoftAmber, 0}),
        Regex("user=\\w+", false, green),
        Regex("\\b\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\b", false, green),
        Regex("id=[0-9a-f]{8}", false, green),
        Regex("(GET|POST|PUT|DELETE) /\\S+", false, green),
        Regex("took \\d+(\\.\\d+)? ms", false, green),
        Regex("worker-[0-6]", false, green),
        Regex("[A-Z]{3,}-\\d+", false, green),
        Regex("session [0-9a-f-]{36}", false, green),
    };
}

// The mean time of a full-screen paint of lines never painted before, in ms, under rules (none:
// rules off), wrapped or not.
double FreshScreenPaintMs(const std::shared_ptr<TextDocument>& document, const std::vector<HighlightRule>* rules,
                          TextView::ScrollBars mode) {
    TextView& view = BenchView();
    view.SetScrollBars(mode);
    view.SetHighlightEnabled(rules != nullptr);
    view.SetHighlightRules(rules ? *rules : std::vector<HighlightRule>{});
    view.SetDocument(document);
    PaintNow();
    double total = 0;
    QScrollBar* bar = view.verticalScrollBar();
    const int step = std::max(1, bar->pageStep());
    for (int screen = 1; screen <= Screens; ++screen) {
        bar->setValue(screen * step);
        const double start = NowMs();
        PaintNow();
        total += NowMs() - start;
    }
    return total / Screens;
}

void RulePaint(benchmark::State& state, TextView::ScrollBars mode, std::string label) {
    const auto document = LogOf200CharLines();
    const std::vector<HighlightRule> builtIn = BuiltInRules();
    const std::vector<HighlightRule> ten = TenUserRules();
    double off = 1e9;
    double withBuiltIn = 1e9;
    double withTen = 1e9;
    for (auto _ : state) {
        // The best of the runs, each configuration in turn, so a noisy moment hits all alike.
        off = std::min(off, FreshScreenPaintMs(document, nullptr, mode));
        withBuiltIn = std::min(withBuiltIn, FreshScreenPaintMs(document, &builtIn, mode));
        withTen = std::min(withTen, FreshScreenPaintMs(document, &ten, mode));
        state.SetIterationTime(withBuiltIn / 1000);
    }
    const double builtInRatio = withBuiltIn / off;
    const double tenRatio = withTen / off;
    AddFigure({"screen paint, rules off, " + label, off, "ms", "", 0, "", std::nullopt});
    AddFigure({"screen paint, built-in rules, " + label, withBuiltIn, "ms", "rules off", off, "<= 1.2x",
               builtInRatio <= 1.2});
    AddFigure({"screen paint, ten regex rules, " + label, withTen, "ms", "rules off", off, "<= 2x", tenRatio <= 2});
    BenchView().Clear();
}

// Lines of 10,000 a's and a b under (a+)+$ beside the built-in rules: the slowest paint of a
// screen of them, every paint counted (also those that finish what an earlier one left), beside
// the slowest paint of the same screen with the rules off. The first pass lays each screen out
// with the rules off before it times the rules, so the rules' figure is theirs alone; the second
// pass comes to each screen fresh with the rules on, so its first paint also lays the lines out,
// as a user scrolling onto them sees it.
void PathologicalPaint(benchmark::State& state) {
    QByteArray bytes;
    for (int i = 0; i < 400; ++i) bytes += QByteArray(10000, 'a') + "b\n";
    const auto document = TextDocument::FromBytes(bytes);
    std::vector<HighlightRule> rules = BuiltInRules();
    rules.push_back(Regex("(a+)+$", false, ExactColour(0xFFC0C0)));
    TextView& view = BenchView();
    view.SetScrollBars(TextView::ScrollBars::Both);
    constexpr int ScreensShown = 8;
    constexpr int PaintsPerScreen = 10;
    double worst = 0;
    double worstOff = 0;
    double worstFirstOff = 0;
    double worstAdded = 0;
    double worstFresh = 0;
    double worstFreshFirst = 0;
    double worstFreshCpu = 0;
    double worstFreshFirstCpu = 0;
    bool flagged = false;
    // The process's first paint of any text loads the font and its glyphs: not a screen's cost.
    view.SetDocument(document);
    PaintNow();
    for (auto _ : state) {
        view.SetHighlightRules(rules);
        view.SetHighlightEnabled(false);
        view.SetDocument(document);
        QScrollBar* bar = view.verticalScrollBar();
        double total = 0;
        for (int screen = 0; screen < ScreensShown; ++screen) {
            view.SetHighlightEnabled(false);
            bar->setValue(screen * std::max(1, bar->pageStep()));
            double start = NowMs();
            PaintNow();
            worstFirstOff = std::max(worstFirstOff, NowMs() - start);
            start = NowMs();
            PaintNow();
            const double off = NowMs() - start;
            worstOff = std::max(worstOff, off);
            view.SetHighlightEnabled(true);
            for (int paint = 0; paint < PaintsPerScreen; ++paint) {
                start = NowMs();
                PaintNow();
                const double took = NowMs() - start;
                worst = std::max(worst, took);
                worstAdded = std::max(worstAdded, took - off);
                total += took;
            }
        }
        flagged = view.HighlightFlags().back();
        view.SetDocument(document);
        view.SetHighlightEnabled(true);
        for (int screen = 0; screen < ScreensShown; ++screen) {
            bar->setValue(screen * std::max(1, bar->pageStep()));
            for (int paint = 0; paint < PaintsPerScreen; ++paint) {
                const double start = NowMs();
                const double startCpu = ThreadCpuMs();
                PaintNow();
                const double took = NowMs() - start;
                const double cpu = ThreadCpuMs() - startCpu;
                if (paint == 0) worstFreshFirst = std::max(worstFreshFirst, took);
                if (paint == 0) worstFreshFirstCpu = std::max(worstFreshFirstCpu, cpu);
                worstFresh = std::max(worstFresh, took);
                worstFreshCpu = std::max(worstFreshCpu, cpu);
                total += took;
            }
        }
        state.SetIterationTime(total / 1000);
    }
    AddFigure({"first paint of a screen of them, rules off", worstFirstOff, "ms", "", 0, "", std::nullopt});
    AddFigure({"slowest paint, same lines laid out, rules off", worstOff, "ms", "", 0, "", std::nullopt});
    AddFigure({"slowest paint, (a+)+$ on 10,000 a's + b", worst, "ms", "", 0, "< 50 ms", worst < 50});
    AddFigure({"most the rules added to a paint of them", worstAdded, "ms", "", 0, "< 50 ms, rule flagged",
               worstAdded < 50 && flagged});
    AddFigure(
        {"first paint of a screen of them, rules on", worstFreshFirst, "ms", "", 0, "< 50 ms", worstFreshFirst < 50});
    AddFigure({"slowest paint, rules on from the first", worstFresh, "ms", "", 0, "< 50 ms", worstFresh < 50});
    AddFigure({"the same, CPU of the GUI thread: first paint", worstFreshFirstCpu, "ms", "", 0, "", std::nullopt});
    AddFigure({"the same, CPU of the GUI thread: slowest paint", worstFreshCpu, "ms", "", 0, "", std::nullopt});
    view.Clear();
}

// The rules' own work in each paint of a screen of 40 such lines, paint after paint until every
// line is done, without the view's layout and drawing around it.
void PathologicalRuleWork(benchmark::State& state) {
    std::vector<HighlightRule> rules = BuiltInRules();
    rules.push_back(Regex("(a+)+$", false, ExactColour(0xFFC0C0)));
    const QString line = QString(10000, u'a') + u'b';
    double worst = 0;
    int paints = 0;
    for (auto _ : state) {
        LineHighlighter highlighter;
        highlighter.SetRules(rules);
        std::vector<bool> done(40, false);
        double total = 0;
        for (paints = 0; std::find(done.begin(), done.end(), false) != done.end(); ++paints) {
            const double start = NowMs();
            highlighter.BeginPaint();
            for (size_t i = 0; i < done.size(); ++i) {
                if (!done[i]) done[i] = !highlighter.Colour(line).partial;
            }
            const double took = NowMs() - start;
            worst = std::max(worst, took);
            total += took;
        }
        state.SetIterationTime(total / 1000);
    }
    AddFigure({"rules' work in one paint, 40 lines of them (" + std::to_string(paints) + " paints)", worst, "ms", "", 0,
               "< 50 ms", worst < 50});
}

}  // namespace

void RegisterHighlightBenchmarks() {
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    timed(benchmark::RegisterBenchmark("Highlight/screen-paint-nowrap", RulePaint, TextView::ScrollBars::Both,
                                       std::string("no wrap")),
          3);
    timed(benchmark::RegisterBenchmark("Highlight/screen-paint-wrap", RulePaint, TextView::ScrollBars::Vertical,
                                       std::string("wrapped")),
          3);
    timed(benchmark::RegisterBenchmark("Highlight/pathological-paint", PathologicalPaint), 2);
    timed(benchmark::RegisterBenchmark("Highlight/pathological-rule-work", PathologicalRuleWork), 3);
}
