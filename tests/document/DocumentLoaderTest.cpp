#include "DocumentLoader.h"
#include "Messages.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class DocumentLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kelmora_core_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    void SetUp() override {
        QObject::connect(&loader, &DocumentLoader::Finished, &loader,
                         [this](const DocumentLoadResult& result) { results.push_back(result); });
    }

    QString Write(const QByteArray& bytes, const QString& name = "watched.txt") {
        return WriteTestFile(folder, name, bytes);
    }

    // The result for ticket, if it has arrived.
    const DocumentLoadResult* Arrived(qint64 ticket) const {
        for (const DocumentLoadResult& result : results) {
            if (result.ticket == ticket) return &result;
        }
        return nullptr;
    }

    // Runs the event loop until the result for ticket arrives (bounded, so a bug cannot hang the
    // suite).
    const DocumentLoadResult* WaitFor(qint64 ticket) {
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&loader, &DocumentLoader::Finished, &loop, [&](const DocumentLoadResult& result) {
            if (result.ticket == ticket) loop.quit();
        });
        bound.start(30000);
        loop.exec();
        for (const DocumentLoadResult& result : results) {
            if (result.ticket == ticket) return &result;
        }
        return nullptr;
    }

    QTemporaryDir folder;
    DocumentLoader loader;
    std::vector<DocumentLoadResult> results;
};

}  // namespace

TEST_F(DocumentLoaderTest, LoadsThenSeesWhatChanged) {
    const QString path = Write("first\n");
    const DocumentLoadResult* first = WaitFor(loader.Load(path, nullptr));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, LoadKind::Replaced);
    EXPECT_FALSE(loader.IsLoading());
    const auto document = first->document;
    EXPECT_EQ(document->TextLineCount(), 1);

    const DocumentLoadResult* same = WaitFor(loader.Load(path, document));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->kind, LoadKind::Unchanged);

    Write("first\nsecond\n");
    const DocumentLoadResult* grown = WaitFor(loader.Load(path, document));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->kind, LoadKind::Appended);
    EXPECT_EQ(grown->document, document);
    // Delivered committed: the document already shows the new line.
    EXPECT_EQ(document->TextLineCount(), 2);
}

TEST_F(DocumentLoaderTest, ANewerRequestDropsTheOlderResult) {
    const QString big = Write(QByteArray(64 << 20, 'a'), "big.txt");
    const QString small = Write("small\n", "small.txt");
    loader.Load(big, nullptr);
    const qint64 newer = loader.Load(small, nullptr);
    const DocumentLoadResult* result = WaitFor(newer);
    ASSERT_NE(result, nullptr);
    // Any result of the older request would have been queued before this one.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(result->document->TextLength(), 7);  // "small" and its line break

    loader.Load(big, nullptr);
    loader.Cancel();
    const qint64 last = loader.Load(small, nullptr);
    ASSERT_NE(WaitFor(last), nullptr);
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(DocumentLoaderTest, FailuresArriveAsResults) {
    const QString fifo = folder.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const DocumentLoadResult* result = WaitFor(loader.Load(fifo, nullptr));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->kind, LoadKind::Failed);
    EXPECT_EQ(result->error, NotRegularFileText(fifo));
    EXPECT_FALSE(result->document);

    loader.SetLimit(100);
    const DocumentLoadResult* large = WaitFor(loader.Load(Write(QByteArray(200, '\n')), nullptr));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->error, QString::fromUtf8("文字列の大きさがメモの制限を越えました"));
}

TEST_F(DocumentLoaderTest, ACancelledLoadLetsGoOfItsDocumentFirst) {
    // A large append read into the shown document's storage off the GUI thread, cancelled, and
    // the same document at once read into on this thread: the two never overlap, so the second
    // read finds the document exactly as it was shown.
    QByteArray bytes;
    while (bytes.size() < (1 << 20)) bytes += "a line of the log\n";
    const QString path = Write(bytes);
    const auto shown = LoadDocumentFileNow(path, nullptr).document;
    QByteArray more;
    while (more.size() < (40 << 20)) more += "appended while a load runs\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(more);
    }
    for (int round = 0; round < 3; ++round) {
        loader.Load(path, shown);
        loader.Cancel();
        EXPECT_FALSE(loader.IsLoading());
        EXPECT_EQ(shown->ByteSize(), bytes.size());
    }
    const DocumentRead read = LoadDocumentFileNow(path, shown);
    ASSERT_EQ(read.kind, LoadKind::Appended);
    EXPECT_EQ(shown->ByteSize(), bytes.size() + more.size());
    EXPECT_EQ(shown->TextLineCount(), TextDocument::FromBytes(bytes + more)->TextLineCount());
    QCoreApplication::processEvents();
    EXPECT_TRUE(results.empty());
}

TEST_F(DocumentLoaderTest, WhatAReadThrowsArrivesAsAFailedLoad) {
    const QString path = Write("a\n");
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString error;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, TooLargeErrorText()},
        {"a library's exception", [] { throw std::runtime_error("the disk went away"); },
         ReadFailedText(path, "the disk went away")},
        {"anything else", [] { throw 42; }, ReadFailedText(path, UnknownErrorText())},
    };
    for (const Case& c : cases) {
        loader.SetRead(
            [&c](const QString&, const std::shared_ptr<TextDocument>&, const DocumentReadOptions&) -> DocumentRead {
                c.raise();
                return {};
            });
        const DocumentLoadResult* result = WaitFor(loader.Load(path, nullptr));
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(result->kind, LoadKind::Failed) << c.name;
        EXPECT_EQ(result->error, c.error) << c.name;
        EXPECT_FALSE(result->document) << c.name;
        EXPECT_FALSE(loader.IsLoading()) << c.name;
    }
    // The worker is still there for the next load.
    loader.SetRead(ReadDocumentFile);
    const DocumentLoadResult* result = WaitFor(loader.Load(path, nullptr));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->kind, LoadKind::Replaced);
}

TEST_F(DocumentLoaderTest, ARewriteIsComparedInTheLoadsJobWithTheDocumentGiven) {
    // Past the stored hashes, so the compare reads the moved blocks of the new file.
    QByteArray text;
    for (qint64 line = 0; line < TextDocument::kHashedLinesCap + 1000; ++line)
        text += "line " + QByteArray::number(line) + "\n";
    const QString path = Write(text);
    const std::shared_ptr<TextDocument> shown = LoadDocumentFileNow(path, nullptr).document;
    Write("inserted\n" + text);
    struct Case {
        const char* name;
        bool compare;
    };
    for (const Case c : {Case{"with a document to compare with", true}, Case{"without", false}}) {
        const DocumentLoadResult* result = WaitFor(loader.Load(path, shown, 0, c.compare ? shown : nullptr));
        ASSERT_NE(result, nullptr) << c.name;
        ASSERT_EQ(result->kind, LoadKind::Replaced) << c.name;
        ASSERT_EQ(result->rewrite.has_value(), c.compare) << c.name;
        if (!c.compare) {
            EXPECT_FALSE(result->rewriteOf) << c.name;
            continue;
        }
        EXPECT_EQ(result->rewriteOf, shown);
        const RewriteMap here = CompareRewrite(*shown, *result->document);
        EXPECT_EQ(result->rewrite->head, here.head);
        EXPECT_EQ(result->rewrite->tail, here.tail);
        EXPECT_EQ(result->rewrite->middle, here.middle);
        // Every old line kept, found past the new first one.
        EXPECT_EQ(result->rewrite->NewLine(0), 1);
        EXPECT_EQ(result->rewrite->NewLine(shown->TextLineCount() - 1), shown->TextLineCount());
    }
    // Nothing replaced: nothing to compare.
    const DocumentLoadResult* same = WaitFor(loader.Load(path, results.back().document, 0, shown));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->kind, LoadKind::Unchanged);
    EXPECT_FALSE(same->rewrite);
}

// The compare of a rewrite runs on the worker while the window goes on painting the text shown
// from the same document: the worker reads that document as a snapshot does, never through its
// byte cache (the window's) and never marking it stale (its handler is the window's). The old
// last line, left open by its writer, is kept when its bytes can still be read.
TEST_F(DocumentLoaderTest, ARewriteComparedOnTheWorkerLeavesTheShownDocumentToItsOwnThread) {
    struct Case {
        const char* name;
        bool inPlace;  // or replaced by a rename, the old bytes readable through the old descriptor
        bool painted;  // the shown text read on this thread while the load runs
    };
    const Case cases[] = {
        {"rewritten in place, nothing painted meanwhile", true, false},
        {"rewritten in place, painted meanwhile", true, true},
        {"replaced by a rename, painted meanwhile", false, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        const QString name = "shown" + QString::number(++number) + ".txt";
        const QString path = Write("first\nsecond\nopen last line", name);
        const std::shared_ptr<TextDocument> shown = LoadDocumentFileNow(path, nullptr).document;
        ASSERT_EQ(shown->LineCount(), 3) << c.name;
        const std::thread::id own = std::this_thread::get_id();
        std::atomic<bool> staleElsewhere = false;
        shown->SetStaleHandler([&] {
            if (std::this_thread::get_id() != own) staleElsewhere = true;
        });
        const QByteArray rewritten = "inserted\nfirst\nsecond\nopen last line";
        if (c.inPlace) {
            Write(rewritten, name);
        } else {
            const QString next = Write(rewritten, "next.txt");
            ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
        }
        const qint64 ticket = loader.Load(path, shown, 0, shown);
        QElapsedTimer bound;
        bound.start();
        while (c.painted && !Arrived(ticket) && bound.elapsed() < 30000) {
            EXPECT_EQ(shown->LineUnits(2), 14) << c.name;
            (void)shown->LineText(2);
            QCoreApplication::processEvents();
        }
        const DocumentLoadResult* result = Arrived(ticket) ? Arrived(ticket) : WaitFor(ticket);
        ASSERT_NE(result, nullptr) << c.name;
        ASSERT_EQ(result->kind, LoadKind::Replaced) << c.name;
        ASSERT_TRUE(result->rewrite) << c.name;
        EXPECT_FALSE(staleElsewhere) << c.name;
        EXPECT_EQ(result->rewrite->NewLine(0), 1) << c.name;
        if (!c.inPlace) {
            EXPECT_EQ(result->rewrite->NewLine(2), 3) << c.name;
        }
    }
}
