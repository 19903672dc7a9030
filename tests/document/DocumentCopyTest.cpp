/*
 * Checks that CopyText turns a range of a document snapshot's text offsets into UTF-8 that matches
 * what Text shows. The checks cover several encodings, line breaks, bad bytes, offsets inside
 * surrogate pairs, and lines longer than a read window. They also cover a file rewritten after the
 * snapshot was taken, progress reports, cancellation and a size limit. DocumentCopier runs these
 * copies off the calling thread and reports them through Finished with a ticket; only the newest
 * request is delivered, and a cancelled one never is.
 */
#include "DocumentCopier.h"
#include "DocumentCopy.h"
#include "DocumentReader.h"
#include "TextDocument.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <vector>

namespace {

// When encoding is empty, the choice is left to FromBytes.
struct Sample {
    const char* name;
    QByteArray bytes;
    std::optional<DocumentEncoding> encoding;
};

// Writes the FF FE byte order mark, then each UTF-16 code unit low byte first; 'a' (0x0061)
// becomes 61 00.
QByteArray Utf16LE(const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Small texts in every encoding, with every kind of line break and of odd byte.
std::vector<Sample> SmallSamples() {
    using namespace Qt::StringLiterals;
    return {
        {"UTF-8, every break", "one\r\ntwo\nthree\rfour\r\n\r\nlast \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC x"_ba, {}},
        {"UTF-8, NUL and bad bytes", "a\0b\r\nbad \xFF\xFE here\nhalf \xE3\x81 end\nnul\0\0\ntail \xE3\x81"_ba,
         DocumentEncoding::Utf8Bom},
        {"UTF-8 BOM",
         "\xEF\xBB\xBF"
         "bom line\r\nsecond \xE3\x81\x82"_ba,
         {}},
        {"CP932", "a\\b~c \x93\xFA\x96\x7B\x8C\xEA\r\n\x83\x65\x83\x58\x83\x67 \xB1\xB2\r\nlone \x93"_ba,
         DocumentEncoding::Cp932},
        {"EUC-JP", "euc \xC6\xFC\xCB\xDC\xB8\xEC\n\x8E\xB1 kana\nend"_ba, DocumentEncoding::EucJp},
        {"UTF-16LE", Utf16LE(u"utf16 \u65E5\u672C\r\nsecond\nnul \0 x"_s), {}},
        {"ISO-2022-JP", "abc \x1B$B\x46\x7C\x4B\x5C\x38\x6C\x1B(B def\r\n\x1B$B\x46\x7C\x1B(B ok"_ba,
         DocumentEncoding::Iso2022Jp},
    };
}

std::shared_ptr<TextDocument> Load(const Sample& sample) {
    return TextDocument::FromBytes(sample.bytes, DocumentLimit(), sample.encoding);
}

// Takes a fresh snapshot for each copy and expects the copy to finish.
QByteArray Copied(const std::shared_ptr<TextDocument>& document, qint64 from, qint64 to) {
    const CopiedText copied = CopyText(DocumentSnapshot(document), from, to);
    EXPECT_EQ(copied.outcome, CopyOutcome::Done);
    return copied.utf8;
}

// Whether the text between two offsets starts or ends inside a surrogate pair.
bool CutsAPair(const QString& text) {
    // A range that starts on a low surrogate or ends on a high surrogate splits a character.
    // CopyText widens such a range to take the character whole, so its copy cannot equal the shown
    // text.
    return !text.isEmpty() && (text.front().isLowSurrogate() || text.back().isHighSurrogate());
}

}  // namespace

TEST(DocumentCopyTest, EveryRangeIsTheTextTheViewShows) {
    for (const Sample& sample : SmallSamples()) {
        const auto document = Load(sample);
        const qint64 length = document->TextLength();
        ASSERT_GT(length, 10) << sample.name;
        // Copies every pair of offsets, so the number of copies grows with the square of the
        // length; this is why the samples are small.
        for (qint64 from = 0; from <= length; ++from) {
            for (qint64 to = from; to <= length; ++to) {
                const QString shown = document->Text(from, to);
                // The copy must equal the shown text in UTF-8, line breaks as the view gives them.
                ASSERT_EQ(Copied(document, from, to), shown.toUtf8())
                    << sample.name << " [" << from << ", " << to << ")";
            }
        }
        // Either way round, and past the ends.
        EXPECT_EQ(Copied(document, -5, length + 5), document->Text(0, length).toUtf8()) << sample.name;
    }
}

TEST(DocumentCopyTest, ACharacterCutByAnOffsetIsTakenWhole) {
    // U+20BB7 takes two UTF-16 code units; offsets 2 and 8 fall between them.
    const auto document = TextDocument::FromBytes(
        "a\xF0\xA0\xAE\xB7"
        "b\r\n\xF0\xA0\xAE\xB7z");
    // Offset 2 falls between the pair's two units, so the copy starts one unit earlier, at the
    // pair's first unit.
    EXPECT_EQ(Copied(document, 2, 4),
              "\xF0\xA0\xAE\xB7"
              "b");
    // Here the end falls inside the pair, so the copy runs on to take the pair whole.
    EXPECT_EQ(Copied(document, 0, 2), "a\xF0\xA0\xAE\xB7");
    EXPECT_EQ(Copied(document, 2, 8),
              "\xF0\xA0\xAE\xB7"
              "b\n\xF0\xA0\xAE\xB7");
    // Every range that does not split a pair must copy exactly as shown.
    for (qint64 from = 0; from <= document->TextLength(); ++from) {
        for (qint64 to = from; to <= document->TextLength(); ++to) {
            const QString shown = document->Text(from, to);
            if (!CutsAPair(shown)) {
                ASSERT_EQ(Copied(document, from, to), shown.toUtf8()) << from << " " << to;
            }
        }
    }
}

TEST(DocumentCopyTest, LongLinesAndManyLinesAreCopiedAWindowAtATime) {
    using namespace Qt::StringLiterals;
    // Lines over the megabyte a window holds, with characters, escapes and odd bytes across the
    // windows' ends, and more short lines than one chunk holds.
    QByteArray utf8Long;
    while (utf8Long.size() < (3 << 20)) utf8Long += "ab\xE6\x97\xA5\xE6\x9C\xAC\xF0\xA0\xAE\xB7";
    // An invalid byte just before the 1 MiB mark.
    utf8Long.insert((1 << 20) - 1, "\xFF");
    // A NUL byte just past the 2 MiB mark.
    utf8Long.insert((2 << 20) + 1, QByteArray(1, '\0'));
    QByteArray manyLines;
    for (int i = 0; manyLines.size() < (5 << 19); ++i) {
        manyLines += "line " + QByteArray::number(i) + (i % 3 == 0 ? " \xE3\x81\x82" : "") +
                     (i == 20000 ? " \xC0" : "") + (i % 7 == 0 ? "\r\n" : "\n");
    }
    // A single shift into two-byte mode held for 2.5 MiB, so the decoding state has to carry
    // across every window.
    QByteArray iso = "\x1B$B"_ba;
    while (iso.size() < (5 << 19)) iso += "\x46\x7C\x4B\x5C";
    iso += "\x1B(B ascii\r\n\x1B$B\x46\x7C\x1B(B";
    QByteArray cp932;
    while (cp932.size() < (5 << 19)) cp932 += "x\x93\xFA\x96\x7B";
    const Sample samples[] = {
        {"UTF-8 long line", "start\n" + utf8Long + "\nend", DocumentEncoding::Utf8Bom},
        {"UTF-8 many lines", manyLines + "last", DocumentEncoding::Utf8Bom},
        {"ISO-2022-JP long line", "first\r\n" + iso, DocumentEncoding::Iso2022Jp},
        {"CP932 long line", cp932 + "\r\nafter", DocumentEncoding::Cp932},
    };
    for (const Sample& sample : samples) {
        const auto document = Load(sample);
        const qint64 length = document->TextLength();
        EXPECT_EQ(Copied(document, 0, length), document->Text(0, length).toUtf8()) << sample.name;
        // Starting and ending inside the long line, somewhere past its first window.
        for (const auto& [from, to] : {std::pair{qint64(3), length - 3}, std::pair{length / 2 - 1, length / 2 + 3},
                                       std::pair{length / 3, length - 1}}) {
            const QString shown = document->Text(from, to);
            if (CutsAPair(shown)) continue;
            EXPECT_EQ(Copied(document, from, to), shown.toUtf8()) << sample.name << " [" << from << ", " << to << ")";
        }
    }
}

// Checks that a copy is refused when the file's bytes no longer match the snapshot.
TEST(DocumentCopyTest, BytesChangedUnderTheDocumentAreNeverCopied) {
    QTemporaryDir folder;
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i) bytes += "line " + QByteArray::number(i) + "\n";
    const QString path = WriteTestFile(folder, "log.txt", bytes);
    const DocumentRead read = LoadDocumentFileNow(path, nullptr);
    ASSERT_EQ(read.kind, LoadKind::Replaced);
    // The snapshot is taken before the rewrite and is used for every case.
    const DocumentSnapshot snapshot(read.document);
    // Rewritten in place, same size: only the middle changes.
    QByteArray rewritten = bytes;
    // The same number of bytes is replaced, so the file size alone does not show the change.
    rewritten.replace(bytes.size() / 2, 4, "LINE");
    WriteTestFile(folder, "log.txt", rewritten);
    const qint64 length = read.document->TextLength();
    struct Case {
        qint64 from, to;
        CopyOutcome outcome;
    };
    // The first block is as it was; every range over the changed one is refused whole.
    const Case cases[] = {{0, 100, CopyOutcome::Done},
                          {0, length, CopyOutcome::Stale},
                          {length / 2 - 10, length / 2 + 10, CopyOutcome::Stale}};
    for (const Case& c : cases) {
        const CopiedText copied = CopyText(snapshot, c.from, c.to);
        EXPECT_EQ(copied.outcome, c.outcome) << c.from << " " << c.to;
        // A refused copy returns no partial text.
        if (c.outcome != CopyOutcome::Done) {
            EXPECT_TRUE(copied.utf8.isEmpty());
        } else {
            // Text that was copied comes from the bytes as first loaded, not from the rewrite.
            EXPECT_EQ(copied.utf8, bytes.left(copied.utf8.size()));
        }
    }
}

TEST(DocumentCopyTest, ACopyReportsItsProgressAndStopsWhenAskedOrTooLarge) {
    QByteArray bytes;
    for (int i = 0; bytes.size() < (3 << 20); ++i) bytes += "line " + QByteArray::number(i) + "\n";
    const auto document = TextDocument::FromBytes(bytes);
    const DocumentSnapshot snapshot(document);
    const qint64 length = document->TextLength();

    std::vector<std::pair<qint64, qint64>> reports;
    CopyControl watched;
    // Records each (done, total) report.
    watched.progress = [&](qint64 done, qint64 total) { reports.emplace_back(done, total); };
    const CopiedText whole = CopyText(snapshot, 0, length, watched);
    EXPECT_EQ(whole.outcome, CopyOutcome::Done);
    EXPECT_EQ(whole.utf8, bytes);
    ASSERT_GT(reports.size(), 2u);
    // Reports never go backwards, and the last one reports every byte done out of the full total.
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].first, reports[i - 1].first);
    EXPECT_EQ(reports.back().first, bytes.size());
    EXPECT_EQ(reports.back().second, bytes.size());

    int asked = 0;
    CopyControl cancelled;
    // Returns true on the second poll. The copy then stops with no text, and is not polled again.
    cancelled.cancelled = [&] { return ++asked == 2; };
    const CopiedText given = CopyText(snapshot, 0, length, cancelled);
    EXPECT_EQ(given.outcome, CopyOutcome::Cancelled);
    EXPECT_TRUE(given.utf8.isEmpty());
    EXPECT_EQ(asked, 2);

    CopyControl bounded;
    // The 1 MiB limit applies to the requested range: the whole text is refused, while 100 offsets
    // copy.
    bounded.limit = 1 << 20;
    const CopiedText large = CopyText(snapshot, 0, length, bounded);
    EXPECT_EQ(large.outcome, CopyOutcome::TooLarge);
    EXPECT_TRUE(large.utf8.isEmpty());
    EXPECT_EQ(CopyText(snapshot, 0, 100, bounded).outcome, CopyOutcome::Done);
}

namespace {

class DocumentCopierTest : public ::testing::Test {
protected:
    // Creates one application object for the whole process if none exists yet. argc and argv are
    // static because Qt requires them to stay valid for the application's lifetime.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kelmora_document_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    void SetUp() override {
        // Collects every delivered result; using the copier as context ties the connection to the
        // copier's life.
        QObject::connect(&copier, &DocumentCopier::Finished, &copier,
                         [this](const CopyResult& result) { results.push_back(result); });
    }

    CopyRequest Request(const std::shared_ptr<TextDocument>& document, qint64 from, qint64 to) {
        return {std::make_shared<const DocumentSnapshot>(document), from, to};
    }

    // Runs the event loop until the result for ticket arrives (bounded, so a bug cannot hang the
    // suite).
    const CopyResult* WaitFor(qint64 ticket) {
        // Runs a local event loop that quits when the result for this ticket arrives, or after 30
        // seconds.
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&copier, &DocumentCopier::Finished, &loop, [&](const CopyResult& result) {
            if (result.ticket == ticket) loop.quit();
        });
        bound.start(30000);
        loop.exec();
        // The SetUp slot was connected first, so it has already stored the result that ended the
        // loop.
        for (const CopyResult& result : results) {
            if (result.ticket == ticket) return &result;
        }
        // Returns null when no result for this ticket arrived before the timer ran out.
        return nullptr;
    }

    DocumentCopier copier;
    std::vector<CopyResult> results;
};

}  // namespace

TEST_F(DocumentCopierTest, CopiesOffTheCallersThreadAndTheNewestRequestWins) {
    QByteArray bytes;
    for (int i = 0; bytes.size() < (4 << 20); ++i) bytes += "line " + QByteArray::number(i) + "\r\n";
    const auto document = TextDocument::FromBytes(bytes);
    const qint64 length = document->TextLength();
    // Start returns the ticket that later comes back in the result.
    const qint64 older = copier.Start(Request(document, 0, length));
    // This request replaces the longer one still running.
    const qint64 newer = copier.Start(Request(document, 0, 11));
    EXPECT_TRUE(copier.IsCopying());
    const CopyResult* result = WaitFor(newer);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text.outcome, CopyOutcome::Done);
    EXPECT_EQ(result->text.utf8, "line 0\nlin");
    EXPECT_FALSE(copier.IsCopying());

    const CopyResult* whole = WaitFor(copier.Start(Request(document, 0, length)));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->text.utf8, QByteArray(bytes).replace("\r\n", "\n"));
    // The replaced request's ticket never reaches Finished.
    for (const CopyResult& each : results) EXPECT_NE(each.ticket, older);
}

TEST_F(DocumentCopierTest, ACancelledCopyIsNeverDelivered) {
    QByteArray bytes;
    // 8 MiB, so that the copy is still running when Cancel is called.
    for (int i = 0; bytes.size() < (8 << 20); ++i) bytes += "line " + QByteArray::number(i) + "\n";
    const auto document = TextDocument::FromBytes(bytes);
    copier.Start(Request(document, 0, document->TextLength()));
    copier.Cancel();
    EXPECT_FALSE(copier.IsCopying());
    // The worker has let go: whatever it posted is in the queue now, and dropped.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(&copier);
    EXPECT_TRUE(results.empty());
}
