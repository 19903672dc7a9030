/*
 * Checks that a live search keeps its match count and its rows equal to a search of the whole text
 * from scratch while a file is appended to, rewritten or replaced, and that it fails with a reason
 * when its rows pass the memory allowed. The fixture makes one QCoreApplication for the suite, and
 * WaitForComplete runs the event loop until the search signals Completed or Failed, or a 30-second
 * timer fires. ExpectCurrent compares the live state with two references, the line-by-line
 * Expected and CountMatches. Growth reloads the file with LoadDocumentFileNow, expects it to
 * report Appended, and then calls Grow before waiting.
 */
#include "DocumentReader.h"
#include "DocumentSearch.h"
#include "LiveSearch.h"
#include "Messages.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <vector>

namespace {

class LiveSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made only if none exists; argc and argv are static because QCoreApplication keeps
        // references to them while it lives.
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kelmora_document_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    // Runs the event loop until the search is complete (bounded, so a bug cannot hang the suite).
    static bool WaitForComplete(LiveSearch& live) {
        // If the search has already completed, its signal is gone, and the loop would wait the
        // full bound for nothing.
        if (live.IsComplete()) return true;
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&live, &LiveSearch::Completed, &loop, &QEventLoop::quit);
        QObject::connect(&live, &LiveSearch::Failed, &loop, &QEventLoop::quit);
        bound.start(30000);
        loop.exec();
        // Read back rather than returning true, so a failure or a timeout reads as false.
        return live.IsComplete();
    }

    // The lines of document that hold a match of query (or, inverted, none; never an empty last
    // line), and the matches of the whole text.
    static std::vector<qint64> Expected(const TextDocument& document, const LiveQuery& query, qint64* matches) {
        const LineMatcher matcher(query.query);
        std::vector<qint64> lines;
        *matches = 0;
        for (qint64 line = 0; line < document.LineCount(); ++line) {
            const qint64 n = matcher.Scan(document.LineText(line), nullptr);
            *matches += n;
            // A file that ends in a break has an empty last line, which never counts as an
            // inverted row.
            const bool emptyLast = line == document.LineCount() - 1 && document.LineUnits(line) == 0;
            if (query.invert ? n == 0 && !emptyLast : n > 0) lines.push_back(line);
        }
        return lines;
    }

    // What the live search holds against a search of the whole text from scratch: the count the
    // find bar shows and the rows a pane shows.
    static void ExpectCurrent(const LiveSearch& live, const std::shared_ptr<TextDocument>& document,
                              const std::string& when) {
        qint64 matches = 0;
        const std::vector<qint64> lines = Expected(*document, live.Query(), &matches);
        const MatchCount count = CountMatches(DocumentSnapshot(document), LineMatcher(live.Query().query), 0);
        EXPECT_EQ(live.Matches(), count.closed + count.open) << when;
        EXPECT_EQ(live.Matches(), matches) << when;
        const FilteredLines& rows = live.Lines();
        ASSERT_EQ(rows.LineCount().get(), qint64(lines.size())) << when;
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(rows.FileLine(LineNumber(qint64(k))).get(), lines[k]) << when << " row " << k;
            EXPECT_EQ(rows.LineText(LineNumber(qint64(k))), document->LineText(lines[k])) << when << " row " << k;
        }
    }

    void Append(const QByteArray& bytes) {
        QFile file(path_);
        // Append mode writes at the end of the file, growing it as a log grows.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    QTemporaryDir folder_;
    QString path_;
};

struct GrowthCase {
    const char* name;
    LiveQuery query;
};

class LiveGrowthTest : public LiveSearchTest, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(LiveGrowthTest, CountAndRowsAgreeAfterAppendsAndARewrite) {
    const GrowthCase& c = GetParam();
    QByteArray start;
    // 3000 lines, of which every seventh (429 of them) holds "ERROR at n" and ends in CR LF; the
    // rest are "fine". A last line without a break follows.
    for (int n = 0; n < 3000; ++n) start += n % 7 == 0 ? "ERROR at " + QByteArray::number(n) + "\r\n" : "fine\n";
    path_ = WriteTestFile(folder_, "log.txt", start + "half a line, no err");
    std::shared_ptr<TextDocument> document = LoadDocumentFileNow(path_, nullptr).document;
    ASSERT_TRUE(document);
    LiveSearch live;
    live.Search(document, c.query);
    ASSERT_TRUE(WaitForComplete(live));
    ExpectCurrent(live, document, "first");

    // The open last line grows into a match, then a line that matches twice, then lines without.
    const QByteArray appends[] = {"or ERROR\n", "ERROR ERROR\nfine\n", "fine\nfine", "\n", "ERROR"};
    for (const QByteArray& more : appends) {
        Append(more);
        // Taken before the growth: the rows must report a new revision afterwards.
        const quint64 revision = live.Lines().Revision();
        // Loading into the existing document extends it, and Grow then searches on from where the
        // live search was.
        ASSERT_EQ(LoadDocumentFileNow(path_, document).kind, LoadKind::Appended);
        live.Grow(document);
        ASSERT_TRUE(WaitForComplete(live));
        EXPECT_NE(live.Lines().Revision(), revision);
        ExpectCurrent(live, document, "after appending " + more.toStdString());
        // Only the new lines were searched: from the old last line on.
        EXPECT_EQ(live.SearchedLines(), document->LineCount());
    }

    // A rewrite is searched anew.
    path_ = WriteTestFile(folder_, "log.txt", "ERROR\nnew text\n");
    document = LoadDocumentFileNow(path_, nullptr).document;
    live.Search(document, c.query);
    ASSERT_TRUE(WaitForComplete(live));
    ExpectCurrent(live, document, "rewritten");

    // Another file, with no match at all.
    path_ = WriteTestFile(folder_, "other.txt", "nothing to see\n");
    document = LoadDocumentFileNow(path_, nullptr).document;
    live.Search(document, c.query);
    ASSERT_TRUE(WaitForComplete(live));
    ExpectCurrent(live, document, "another file");
}

// The third field of LiveQuery keeps rows; the count-alone test below sets it false and gets none.
INSTANTIATE_TEST_SUITE_P(Cases, LiveGrowthTest,
                         ::testing::Values(GrowthCase{"matching", {{"error", false, false}, false, true}},
                                           GrowthCase{"inverted", {{"ERROR", true, false}, true, true}},
                                           GrowthCase{"regex", {{"ERR(OR)? ", false, true}, false, true}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(LiveSearchTest, AnAppendWhileASearchRunsGoesOnFromWhereItWas) {
    QByteArray start;
    // 400000 lines (about 4.4 MB), so the search is likely still running when the append arrives.
    for (int n = 0; n < 400000; ++n) start += n % 3 ? "ERROR line\n" : "plain line\n";
    path_ = WriteTestFile(folder_, "big.txt", start);
    std::shared_ptr<TextDocument> document = LoadDocumentFileNow(path_, nullptr).document;
    LiveSearch live;
    // Not waited for: Grow comes while the first search may still run.
    live.Search(document, {{"ERROR", true, false}, false, true});
    Append("ERROR appended\n");
    ASSERT_EQ(LoadDocumentFileNow(path_, document).kind, LoadKind::Appended);
    live.Grow(document);
    ASSERT_TRUE(WaitForComplete(live));
    ExpectCurrent(live, document, "appended while searching");
}

TEST_F(LiveSearchTest, AQueryThatCannotMatchIsCompleteWithNothing) {
    const auto document = TextDocument::FromBytes("a\nb\n");
    LiveSearch live;
    for (const LiveQuery& query :
         {LiveQuery{{"", false, false}, false, true}, LiveQuery{{"(", false, true}, true, true}}) {
        live.Search(document, query);
        EXPECT_TRUE(live.IsComplete());
        EXPECT_EQ(live.Matches(), 0);
        EXPECT_EQ(live.Lines().LineCount().get(), 0);
    }
}

TEST_F(LiveSearchTest, ACountAloneKeepsNoLines) {
    const auto document = TextDocument::FromBytes("ERROR\nERROR\nok\n");
    LiveSearch live;
    live.Search(document, {{"ERROR", true, false}, false, false});
    ASSERT_TRUE(WaitForComplete(live));
    EXPECT_EQ(live.Matches(), 2);
    EXPECT_EQ(live.Lines().LineCount().get(), 0);
}

TEST_F(LiveSearchTest, RowsPastTheIndexsMemoryLimitStopTheSearchWithWhy) {
    QByteArray bytes;
    // 20000 lines of one byte and a break, each a match.
    for (int n = 0; n < 20000; ++n) bytes += "E\n";
    // Room for the index of these lines, not for as many rows again.
    const auto document = TextDocument::FromBytes(bytes, 40000);
    ASSERT_TRUE(document);
    LiveSearch live;
    QString failed;
    QObject::connect(&live, &LiveSearch::Failed, [&](const QString& error) { failed = error; });
    live.Search(document, {{"E", true, false}, false, true});
    // The Failed signal ends the wait while the search is still incomplete.
    EXPECT_FALSE(WaitForComplete(live));
    EXPECT_EQ(failed, TooLargeErrorText());
    EXPECT_EQ(live.Error(), TooLargeErrorText());
    // A count alone keeps no rows, and fits.
    live.Search(document, {{"E", true, false}, false, false});
    ASSERT_TRUE(WaitForComplete(live));
    // One match per line, and no rows kept to outgrow the limit.
    EXPECT_EQ(live.Matches(), 20000);
}

}  // namespace
