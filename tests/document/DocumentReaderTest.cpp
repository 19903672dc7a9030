/*
 * Exercises the reader that turns a file or byte source into a TextDocument and, on a reload with
 * the earlier document, decides whether the file is unchanged, appended to, or must be replaced.
 * Each test writes files into the fixture's temporary folder, loads them with LoadDocumentFileNow
 * or ReadDocumentFile, changes them on disk, and loads again with the earlier document. The
 * results are checked against a document built directly from the same bytes by
 * TextDocument::FromBytes. Further tests cover bytes changed beneath a loaded document, growth
 * that waits for a commit, size limits, cancellation, exceptions on either thread of a read, the
 * compareFrom option and archive detection.
 */
#include "DocumentBuilder.h"
#include "DocumentReader.h"
#include "common/Compressed.h"
#include "common/TestFiles.h"

#include "Messages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Owns a temporary folder; tests reuse one file name and overwrite it, which is how a file
// changing between two loads is simulated.
class DocumentReaderTest : public ::testing::Test {
protected:
    // Writes bytes under name in the fixture's folder, replacing earlier contents, and returns the
    // full path.
    QString Write(const QByteArray& bytes, const QString& name = "watched.txt") {
        return WriteTestFile(folder, name, bytes);
    }

    // The whole text, from character 0 to TextLength, so a reloaded document can be compared with
    // one built fresh from the same bytes.
    static QString Text(const TextDocument& document) { return document.Text(0, document.TextLength()); }

    // Numbered lines filling about count fingerprint blocks.
    static QByteArray Blocks(int count) {
        QByteArray bytes;
        // Stops once within 100 bytes of count blocks; each line is far shorter than 100 bytes, so
        // the result ends on a line break inside the last of count blocks, short of its end.
        for (int i = 0; bytes.size() < count * kFingerprintBlock - 100; ++i)
            bytes += "line " + QByteArray::number(i) + " of a log that fills blocks\n";
        return bytes;
    }
    // Numbered lines cut to exactly size bytes: each is the start of every longer one.
    static QByteArray Sized(qint64 size) {
        QByteArray bytes;
        // Line numbers only grow, so Sized(a) is a prefix of Sized(b) whenever a < b, which lets a
        // larger size stand for an append to a smaller one.
        for (int i = 0; bytes.size() < size; ++i) bytes += "line " + QByteArray::number(i) + " of a log cut to size\n";
        // Cuts to the exact size, often mid-line, so the old end of an append case may fall inside
        // a line.
        bytes.truncate(size);
        return bytes;
    }
    // bytes is taken by value, so the caller's array is left as it was.
    static QByteArray Put(QByteArray bytes, qint64 at, char byte) {
        bytes[at] = byte;
        return bytes;
    }
    static QByteArray Changed(QByteArray bytes, qint64 at) {
        // Flips between X and Y so the result always differs from the input at exactly that
        // position and keeps its size.
        bytes[at] = bytes[at] == 'X' ? 'Y' : 'X';
        return bytes;
    }

    QTemporaryDir folder;
};

}  // namespace

// For each case: load first, overwrite with second, reload with the first document, then compare
// kind, encoding, size and index with a document built from second alone; a third load then
// appends a line.
TEST_F(DocumentReaderTest, ReloadsByWhatChanged) {
    struct Case {
        std::string name;
        QByteArray first;
        QByteArray second;
        LoadKind kind;
        DocumentEncoding encoding;
        // False where a middle block changed under an append: its lines read as blanks.
        bool shown = true;
    };
    // Appended and Unchanged cases update the given document in place; Replaced cases yield a new
    // one, which the loop checks by pointer equality.
    std::vector<Case> cases = {
        {"same bytes", "a\r\nb\r\n", "a\r\nb\r\n", LoadKind::Unchanged, DocumentEncoding::Utf8},
        {"appended", "a\r\nb\r\n", "a\r\nb\r\nc", LoadKind::Appended, DocumentEncoding::Utf8},
        {"character split at the old end", "ab\xE3\x81", "ab\xE3\x81\x82\n", LoadKind::Appended,
         DocumentEncoding::Utf8},
        {"cr lf split at the old end", "ab\r", "ab\r\ncd", LoadKind::Appended, DocumentEncoding::Utf8},
        {"cp932 appended", "\x93\xFA\x96\x7B\n", "\x93\xFA\x96\x7B\n\x8C\xEA", LoadKind::Appended,
         DocumentEncoding::Cp932},
        {"changed in the middle", "abcdef\n", "abXdef\n", LoadKind::Replaced, DocumentEncoding::Utf8},
        {"shorter", "abcdef\n", "abc", LoadKind::Replaced, DocumentEncoding::Utf8},
        {"appended bytes that are not utf-8", "abc\n", "abc\n\x93\xFA", LoadKind::Replaced, DocumentEncoding::Cp932},
        {"a bom completed", "\xFF",
         "\xFF\xFE"
         "a\0",
         LoadKind::Replaced, DocumentEncoding::Utf16LE},
        {"emptied", "abc", "", LoadKind::Replaced, DocumentEncoding::Utf8},
        {"from empty", "", "abc", LoadKind::Replaced, DocumentEncoding::Utf8},
        // Past one fingerprint block: a grown file is trusted when its first and last loaded
        // blocks match (what lies between is checked as the view reads it); a file of the same
        // size is compared block by block.
        {"grown, the first block changed", Blocks(3), Changed(Blocks(3), 10) + "more\n", LoadKind::Replaced,
         DocumentEncoding::Utf8},
        {"grown, the last loaded block changed", Blocks(3), Changed(Blocks(3), Blocks(3).size() - 5) + "more\n",
         LoadKind::Replaced, DocumentEncoding::Utf8},
        {"grown, a middle block changed", Blocks(3), Changed(Blocks(3), kFingerprintBlock + 7) + "more\n",
         LoadKind::Appended, DocumentEncoding::Utf8, false},
        {"same size, a middle block changed", Blocks(3), Changed(Blocks(3), kFingerprintBlock + 7), LoadKind::Replaced,
         DocumentEncoding::Utf8},
        {"same size, a line break added in the last block", Blocks(3), Put(Blocks(3), 2 * kFingerprintBlock + 9, '\n'),
         LoadKind::Replaced, DocumentEncoding::Utf8},
        {"same size, a line break taken out at a block's start", Blocks(3),
         Put(Blocks(3), Blocks(3).indexOf('\n', kFingerprintBlock), 'x'), LoadKind::Replaced, DocumentEncoding::Utf8},
        {"same size, no longer utf-8 in a later block", Blocks(3), Put(Blocks(3), 2 * kFingerprintBlock + 9, '\xFF'),
         LoadKind::Replaced, DocumentEncoding::Cp932},
        {"same size, long lines kept before the change", QByteArray(9000, 'L') + "\n" + Blocks(3),
         Put(QByteArray(9000, 'L') + "\n" + Blocks(3), 3 * kFingerprintBlock - 300, '\n'), LoadKind::Replaced,
         DocumentEncoding::Utf8},
        {"same size and bytes", Blocks(3), Blocks(3), LoadKind::Unchanged, DocumentEncoding::Utf8},
    };
    // An old end on a block's end, or a byte either side of it (a writer through stdio writes
    // 4 KiB at a time, so one write in sixteen ends a block), and growth up to a block's end.
    for (const qint64 blocks : {1, 2, 3}) {
        for (const qint64 off : {-1, 0, 1}) {
            // For example blocks 2 and off -1 give an old end one byte short of two blocks; each
            // end gets a 700-byte append past it, a growth from 700 bytes before it up to it, and
            // an append of two whole blocks.
            const qint64 end = blocks * kFingerprintBlock + off;
            // Labels read like "2 blocks - 1" so a failing case names its position.
            const std::string at = std::to_string(blocks) + " blocks " + (off < 0 ? "- 1" : off > 0 ? "+ 1" : "+ 0");
            cases.push_back(
                {"appended at " + at, Sized(end), Sized(end + 700), LoadKind::Appended, DocumentEncoding::Utf8});
            cases.push_back(
                {"appended up to " + at, Sized(end - 700), Sized(end), LoadKind::Appended, DocumentEncoding::Utf8});
            cases.push_back({"two blocks appended at " + at, Sized(end), Sized(end + 2 * kFingerprintBlock),
                             LoadKind::Appended, DocumentEncoding::Utf8});
        }
    }
    // An unfinished character across a block's end: the old end a byte past it.
    const QByteArray split = Sized(kFingerprintBlock - 2) + "\xF0\x9F\x98";
    // The old file ends at kFingerprintBlock + 1, one byte past a block's end and inside an
    // unfinished character; the second file supplies its last byte and a line break.
    cases.push_back({"a character split across a block's end", split, split + "\x80 and more\n", LoadKind::Appended,
                     DocumentEncoding::Utf8});
    for (const Case& c : cases) {
        const QString path = Write(c.first);
        // A load with no document given always replaces.
        const DocumentRead first = LoadDocumentFileNow(path, nullptr);
        ASSERT_EQ(first.kind, LoadKind::Replaced) << c.name;
        Write(c.second);
        const DocumentRead second = LoadDocumentFileNow(path, first.document);
        ASSERT_EQ(second.kind, c.kind) << c.name;
        // Only a Replaced load hands back a different document object.
        EXPECT_EQ(second.document == first.document, c.kind != LoadKind::Replaced) << c.name;
        EXPECT_EQ(second.document->Encoding(), c.encoding) << c.name;
        // The byte size matches the new file even where the shown text cannot.
        EXPECT_EQ(second.document->ByteSize(), c.second.size()) << c.name;
        const auto whole = TextDocument::FromBytes(c.second);
        // Only the middle-block case clears shown: its changed lines read as blanks, so only the
        // structural figures below are compared.
        if (c.shown) {
            EXPECT_EQ(Text(*second.document), Text(*whole)) << c.name;
        }
        EXPECT_EQ(second.document->LineCount(), whole->LineCount()) << c.name;
        EXPECT_EQ(second.document->LongLines().size(), whole->LongLines().size()) << c.name;
        EXPECT_EQ(second.document->MaxLineUnits(), whole->MaxLineUnits()) << c.name;
        EXPECT_EQ(second.document->State().extraPieces, whole->State().extraPieces) << c.name;
        for (qint64 line = 0; line < whole->LineCount(); line += 97) {
            ASSERT_EQ(second.document->LineByteStart(line), whole->LineByteStart(line)) << c.name << " line " << line;
            ASSERT_EQ(second.document->LineCharStart(line), whole->LineCharStart(line)) << c.name << " line " << line;
        }
        EXPECT_EQ(second.document->TextLength(), whole->TextLength()) << c.name;

        // Whatever the second load left, the next append is indexed as one, after its old end.
        const QByteArray third = c.second + "and a line after\n";
        Write(third);
        const DocumentRead next = LoadDocumentFileNow(path, second.document);
        // Whether the reader can extend the second document decides the expected kind, so a pure
        // append may still be Replaced when the document cannot continue.
        const bool continues = DocumentBuilder::CanContinue(*second.document);
        ASSERT_EQ(next.kind, continues ? LoadKind::Appended : LoadKind::Replaced) << c.name;
        EXPECT_EQ(next.document == second.document, continues) << c.name;
        if (c.shown) {
            EXPECT_EQ(Text(*next.document), Text(*TextDocument::FromBytes(third))) << c.name;
        }
        // Even after the middle-block case, whose document read mismatched bytes, the next load is
        // not stale.
        EXPECT_FALSE(next.document->IsStale()) << c.name;
    }
}

TEST_F(DocumentReaderTest, BytesChangedUnderTheDocumentAreNotShown) {
    const QByteArray bytes = Blocks(3);
    const QString path = Write(bytes);
    const auto document = LoadDocumentFileNow(path, nullptr).document;
    // Counts handler calls to prove staleness is reported once.
    int staleCalls = 0;
    document->SetStaleHandler([&] { ++staleCalls; });
    const qint64 first = 0;
    // A line near the middle of the text, away from the first block.
    const qint64 middle = document->LineOfOffset(document->TextLength() / 2);
    // Nothing read yet, so nothing of the old bytes is in the cache.
    const qint64 firstUnits = document->LineUnits(first);
    const qint64 middleUnits = document->LineUnits(middle);
    // More than 4 units so the four bytes of "LINE" land inside this one line.
    ASSERT_GT(middleUnits, 4);

    // Rewritten in place, same size, behind the document's back.
    QByteArray rewritten = bytes;
    const qint64 at = document->LineByteStart(middle);
    // Same size as the bytes replaced, so the file's length does not change and only its content
    // does.
    rewritten.replace(at, 4, "LINE");
    {
        QFile file(path);
        // Opened read-write without truncating, so the file keeps its identity and length while
        // its bytes change under the document.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(0);
        file.write(rewritten);
    }
    // The changed line reads as spaces of its old width instead of the new bytes.
    EXPECT_EQ(document->LineText(middle), QString(middleUnits, u' '));
    EXPECT_TRUE(document->IsStale());
    EXPECT_EQ(staleCalls, 1);
    // Once stale, nothing more of the file is trusted until it is loaded again.
    EXPECT_EQ(document->LineText(first), QString(firstUnits, u' '));
    EXPECT_EQ(staleCalls, 1);

    // A reload replaces the document and shows the new bytes.
    const DocumentRead reread = LoadDocumentFileNow(path, document);
    ASSERT_EQ(reread.kind, LoadKind::Replaced);
    EXPECT_TRUE(reread.document->LineText(middle).startsWith("LINE"));
}

TEST_F(DocumentReaderTest, AFileRemovedOrReplacedStaysReadableUntilReloaded) {
    const QString path = Write("kept through the descriptor\n");
    const auto document = LoadDocumentFileNow(path, nullptr).document;
    // After removal the loaded document still reads its text.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(document->LineText(0), "kept through the descriptor");
    const QString other = Write("a new file under the old name\n", "other.txt");
    // A different file renamed onto the path does not reach the loaded document, which keeps its
    // old text and is not stale.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_EQ(document->LineText(0), "kept through the descriptor");
    EXPECT_FALSE(document->IsStale());
    // Loading the path again reads the new file.
    EXPECT_EQ(Text(*LoadDocumentFileNow(path, document).document), "a new file under the old name\n");
}

TEST_F(DocumentReaderTest, AGrowthWaitsForItsCommit) {
    const QString path = Write("one\n");
    const auto document = LoadDocumentFileNow(path, nullptr).document;
    Write("one\ntwo\n");
    // ReadDocumentFile returns the growth without applying it; the document stays as it was until
    // CommitGrowth.
    const DocumentRead read = ReadDocumentFile(path, document);
    ASSERT_EQ(read.kind, LoadKind::Appended);
    ASSERT_TRUE(read.growth.has_value());
    // Readers still see the old end until the growth is committed.
    EXPECT_EQ(document->TextLength(), 5);
    document->CommitGrowth(*read.growth);
    // After the commit the new line is counted and readers see the longer text.
    EXPECT_EQ(document->TextLength(), 10);
    EXPECT_EQ(document->TextLineCount(), 2);
}

TEST_F(DocumentReaderTest, FilesThatCannotBeRead) {
    const QString missing = folder.filePath("missing.txt");
    const QString fifo = folder.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // 5000 bytes, over the 4096-byte limit set below.
    const QString big = Write(QByteArray(5000, '\n'), "big.txt");
    struct Case {
        const char* name;
        QString path;
        QString error;
        // Failed unless a case says otherwise; a missing file reports Missing.
        LoadKind kind = LoadKind::Failed;
    };
    const Case cases[] = {
        {"missing", missing, FileOpenErrorText(missing, ENOENT), LoadKind::Missing},
        {"fifo", fifo, NotRegularFileText(fifo)},
        {"directory", folder.path(), NotRegularFileText(folder.path())},
        {"too large", big, QString::fromUtf8("文字列の大きさがメモの制限を越えました")},
    };
    DocumentReadOptions options;
    options.limit = 4096;
    for (const Case& c : cases) {
        const DocumentRead read = ReadDocumentFile(c.path, nullptr, options);
        EXPECT_EQ(read.kind, c.kind) << c.name;
        EXPECT_EQ(read.error, c.error) << c.name;
        // No case yields a document.
        EXPECT_FALSE(read.document) << c.name;
    }
    // The open error names the path it failed on.
    EXPECT_TRUE(FileOpenErrorText(missing, ENOENT).contains(missing));
}

TEST_F(DocumentReaderTest, AFileThatGrowsPastTheLimit) {
    DocumentReadOptions options;
    options.limit = 4096;
    // 2000 bytes, within the limit, so the first load gives a document.
    const QString path = Write(QByteArray(2000, '\n'));
    const auto document = ReadDocumentFile(path, nullptr, options).document;
    ASSERT_TRUE(document);
    Write(QByteArray(5000, '\n'));
    const DocumentRead read = ReadDocumentFile(path, document, options);
    // Growth past the limit fails even with an earlier document to extend.
    EXPECT_EQ(read.kind, LoadKind::Failed);
    EXPECT_EQ(read.error, TooLargeErrorText());
}

TEST_F(DocumentReaderTest, ACancelledReadReportsOnlyThat) {
    const QString path = Write(QByteArray(1 << 20, 'a'));
    DocumentReadOptions options;
    // Cancelled from the first check, so the read gives only its cancelled flag and no document.
    options.cancelled = [] { return true; };
    const DocumentRead read = ReadDocumentFile(path, nullptr, options);
    EXPECT_TRUE(read.cancelled);
    EXPECT_FALSE(read.document);
}

TEST_F(DocumentReaderTest, LargeFilesReadBesideTheIndex) {
    // Past 16 MB the read runs on a helper thread; the outcome must not change.
    QByteArray bytes;
    while (bytes.size() < (20 << 20)) bytes += "a log line with 日本語 in it\r\n";
    const QString path = Write(bytes);
    const DocumentRead first = LoadDocumentFileNow(path, nullptr);
    ASSERT_EQ(first.kind, LoadKind::Replaced);
    const auto whole = TextDocument::FromBytes(bytes);
    EXPECT_EQ(first.document->LineCount(), whole->LineCount());
    EXPECT_EQ(first.document->TextLength(), whole->TextLength());

    // A large append of Shift_JIS text makes the whole file CP932, with every byte kept.
    QByteArray more(10 << 20, 'b');
    for (int k = 0; k < 4000; ++k) more += "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x8D\x83\x4F\n";  // 日本語のログ
    more += QByteArray(10 << 20, 'c');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(more);
    }
    const DocumentRead second = LoadDocumentFileNow(path, first.document);
    // Replaced rather than Appended, since the appended bytes change the whole file's encoding.
    ASSERT_EQ(second.kind, LoadKind::Replaced);
    EXPECT_EQ(second.document->Encoding(), DocumentEncoding::Cp932);
    // Every byte is kept, the first read's bytes and the appended ones.
    EXPECT_EQ(second.document->ByteSize(), bytes.size() + more.size());
    EXPECT_EQ(second.document->TextLength(), TextDocument::FromBytes(bytes + more)->TextLength());
}

TEST_F(DocumentReaderTest, AFileThatSaysItIsEmptyIsReadToItsEndAndKept) {
    // procfs gives its files no size, and /proc/self/io counts the bytes this process has read:
    // no two reads of it are the same.
    const QString path = QStringLiteral("/proc/self/io");
    if (!QFile::exists(path)) GTEST_SKIP() << "no I/O accounting in this kernel";
    const DocumentRead first = LoadDocumentFileNow(path, nullptr);
    ASSERT_EQ(first.kind, LoadKind::Replaced);
    EXPECT_GT(first.document->ByteSize(), 0);
    EXPECT_GT(first.document->TextLineCount(), 1);
    EXPECT_TRUE(first.document->LineText(0).startsWith("rchar: ")) << first.document->LineText(0).toStdString();
    EXPECT_FALSE(first.document->IsStale());

    const DocumentRead second = LoadDocumentFileNow(path, first.document);
    ASSERT_EQ(second.kind, LoadKind::Replaced);
    EXPECT_TRUE(second.document->LineText(0).startsWith("rchar: "));
    // The second read counts the bytes the first one read, so the text differs.
    EXPECT_NE(second.document->LineText(0), first.document->LineText(0));
    // What was loaded first is still shown as it was loaded.
    EXPECT_TRUE(first.document->LineText(0).startsWith("rchar: "));
    // The first document keeps its own bytes and is not marked stale by the reload.
    EXPECT_FALSE(first.document->IsStale());
}

TEST_F(DocumentReaderTest, WhatEitherThreadOfALoadThrowsEndsItAsAFailedRead) {
    // Past 16 MiB the file is read on a helper thread while this one indexes; below, on this one.
    QByteArray bytes;
    while (bytes.size() < (24 << 20)) bytes += "a line of a large log\n";
    // Bytes that throw once a read reaches throwAt.
    struct ThrowingSource final : ByteSource {
        ThrowingSource(QByteArray bytes, qint64 at, std::function<void()> what)
            : inner(std::move(bytes)), throwAt(at), raise(std::move(what)) {}
        // Throws once a read's range would reach past throwAt, otherwise reads from the in-memory
        // bytes.
        qint64 ReadAt(qint64 offset, char* into, qint64 count) const override {
            if (offset + count > throwAt) raise();
            return inner.ReadAt(offset, into, count);
        }
        MemorySource inner;
        qint64 throwAt;
        std::function<void()> raise;
    };
    const QString path = folder.filePath("large.log");
    const auto runtime = [] { throw std::runtime_error("the disk went away"); };
    const auto memory = [] { throw std::bad_alloc(); };
    struct Case {
        const char* name;
        qint64 size;
        qint64 throwAt;    // in the source's reads
        qint64 throwPast;  // in the progress reports, on the indexing thread
        std::function<void()> raise;
        QString error;
    };
    // A trigger set to never cannot fire, so each case arms only one of the two.
    const qint64 never = std::numeric_limits<qint64>::max();
    const Case cases[] = {
        {"the reading thread", bytes.size(), 20 << 20, never, runtime, ReadFailedText(path, "the disk went away")},
        {"the reading thread, out of memory", bytes.size(), 20 << 20, never, memory, TooLargeErrorText()},
        {"the indexing thread", bytes.size(), never, 8 << 20, runtime, ReadFailedText(path, "the disk went away")},
        {"the indexing thread, out of memory", bytes.size(), never, 8 << 20, memory, TooLargeErrorText()},
        {"a small file, read on one thread", 1 << 20, 512 << 10, never, runtime,
         ReadFailedText(path, "the disk went away")},
    };
    for (const Case& c : cases) {
        const QByteArray content = bytes.left(c.size);
        DocumentReadOptions options;
        // Throws from the progress report once done passes throwPast, which is on the indexing
        // thread.
        options.progress = [&c](qint64 done, qint64) {
            if (done > c.throwPast) c.raise();
        };
        // Reads from the given source and size rather than opening the path; the path appears in
        // the expected error text.
        const DocumentRead read = ReadDocumentSource(
            path, std::make_shared<ThrowingSource>(content, c.throwAt, c.raise), c.size, nullptr, options);
        EXPECT_EQ(read.kind, LoadKind::Failed) << c.name;
        EXPECT_EQ(read.error, c.error) << c.name;
        EXPECT_FALSE(read.document) << c.name;
        // The same bytes read without a fault are a document.
        EXPECT_EQ(ReadDocumentSource(path, std::make_shared<MemorySource>(content), c.size, nullptr).kind,
                  LoadKind::Replaced)
            << c.name;
    }
}

TEST_F(DocumentReaderTest, ASecondLookComparesFromWhereItIsToldAndTheFirstBlock) {
    const QByteArray bytes = Blocks(4);
    // Inside the third block, so the second block lies between the first block and the start.
    const qint64 from = 2 * kFingerprintBlock + 10;
    struct Case {
        const char* name;
        qint64 changedAt;
        LoadKind kind;
    };
    const Case cases[] = {
        {"the first block", 5, LoadKind::Replaced},
        {"a trusted block", kFingerprintBlock + 5, LoadKind::Unchanged},
        {"the block that holds the start", 2 * kFingerprintBlock, LoadKind::Replaced},
        {"the last block", bytes.size() - 5, LoadKind::Replaced},
    };
    for (const Case& c : cases) {
        const QString path = Write(bytes);
        const auto document = LoadDocumentFileNow(path, nullptr).document;
        // Same size as before, so the reload must compare blocks instead of treating the file as
        // grown.
        Write(Changed(bytes, c.changedAt));
        DocumentReadOptions options;
        // The reload compares the first block and everything from this offset, trusting the blocks
        // between.
        options.compareFrom = from;
        EXPECT_EQ(LoadDocumentFileNow(path, document, options).kind, c.kind) << c.name;
    }
}

// Asked to, a read tells an archive by its first bytes and indexes nothing of it, so the window's
// one look at them is made on the loader's thread; a plain file, and an empty one, read as ever.
TEST_F(DocumentReaderTest, AReadAskedToTellsAnArchiveByItsFirstBytesAndIndexesNothing) {
    const QByteArray text = "Dec 17 09:00:01 host cron: started\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool tell;
        ArchiveFormat archive;
    };
    const Case cases[] = {
        {"gzip, told", Compressed(ArchiveFormat::Gzip, text), true, ArchiveFormat::Gzip},
        {"zstd, told", Compressed(ArchiveFormat::Zstd, text), true, ArchiveFormat::Zstd},
        {"gzip, not asked", Compressed(ArchiveFormat::Gzip, text), false, ArchiveFormat::None},
        {"plain, told", text, true, ArchiveFormat::None},
        {"empty, told", QByteArray(), true, ArchiveFormat::None},
    };
    for (const Case& c : cases) {
        // The case name becomes the file name: "gzip, told" gives gzip_told.log.
        const QString path = Write(c.bytes, QString::fromLatin1(c.name).replace(u' ', u'_').remove(u',') + ".log");
        DocumentReadOptions options;
        options.tellArchives = c.tell;
        const DocumentRead read = ReadDocumentFile(path, nullptr, options);
        EXPECT_EQ(read.archive, c.archive) << c.name;
        // A file told as an archive is reported Unchanged with no document, so nothing of it was
        // indexed.
        if (c.archive != ArchiveFormat::None) {
            EXPECT_EQ(read.kind, LoadKind::Unchanged) << c.name;
            EXPECT_EQ(read.document, nullptr) << c.name;
            continue;
        }
        // A plain or empty file, or an archive not asked about, loads as an ordinary document of
        // its full size.
        ASSERT_EQ(read.kind, LoadKind::Replaced) << c.name;
        EXPECT_EQ(read.document->ByteSize(), c.bytes.size()) << c.name;
    }
}
