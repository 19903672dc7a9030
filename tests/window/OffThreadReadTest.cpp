// The window never waits on the file: every read of it, the small file's load and the rewrite's
// compare included, runs on the loader's thread while the window keeps answering.
#include "ReadGate.h"
#include "WindowFixture.h"

#include "ByteSource.h"
#include "DocumentBuilder.h"

#include <atomic>
#include <thread>

namespace {

// Bytes held in memory that count the reads made on the GUI thread and on others, so a test can
// tell which thread read the file.
class ThreadCountingSource final : public ByteSource {
public:
    ThreadCountingSource(QByteArray bytes, std::thread::id gui) : bytes_(std::move(bytes)), gui_(gui) {}

    qint64 ReadAt(qint64 offset, char* into, qint64 count) const override {
        ++(std::this_thread::get_id() == gui_ ? guiReads : otherReads);
        const qint64 n = std::clamp<qint64>(bytes_.size() - offset, 0, count);
        std::memcpy(into, bytes_.constData() + offset, size_t(n));
        return n;
    }

    mutable std::atomic<int> guiReads{0};
    mutable std::atomic<int> otherReads{0};

private:
    QByteArray bytes_;
    std::thread::id gui_;
};

// Takes the source's count of GUI-thread reads as each of the loader's own events arrives: the
// last one is its result, before the window shows it (the view then reads the rows it draws).
class ReadsBeforeShown : public QObject {
public:
    explicit ReadsBeforeShown(const std::shared_ptr<ThreadCountingSource>& source) : source_(source) {}
    int guiReads = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() >= QEvent::User && source_) guiReads = source_->guiReads;
        return false;
    }

private:
    const std::shared_ptr<ThreadCountingSource>& source_;
};

class OffThreadReadTest : public WindowTest {
protected:
    // The window's loads read the file through a counting source, after the gate, and record
    // the thread each read ran on.
    void HookReads(TForm1& f) {
        f.Loader1->SetRead(
            [this](const QString& path, const std::shared_ptr<TextDocument>&, const DocumentReadOptions& options) {
                ++(std::this_thread::get_id() == gui ? guiLoads : otherLoads);
                gate.Pass();
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) return DocumentRead{};
                source = std::make_shared<ThreadCountingSource>(file.readAll(), gui);
                DocumentBuilder builder(options.limit, source);
                DocumentBuilder::Status status = builder.FeedFrom(*source, 0, file.size());
                DocumentRead read;
                read.kind = LoadKind::Replaced;
                read.document = builder.Finish(&status);
                return read;
            });
    }

    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<int> guiLoads{0};
    std::atomic<int> otherLoads{0};
    ReadGate gate;
    std::shared_ptr<ThreadCountingSource> source;
};

}  // namespace

TEST_F(OffThreadReadTest, ASmallFileAndTheRewriteCompareAreReadOffTheGuiThread) {
    // Past the lines with stored hashes, so the compare reads the new file's moved blocks.
    QByteArray text;
    const qint64 lines = TextDocument::kHashedLinesCap + 1000;
    for (qint64 line = 0; line < lines; ++line) text += "line " + QByteArray::number(line) + "\n";
    Write("a.log", text);
    TForm1& f = Start({"a.log"});
    if (!f.State().ChangeMarks) f.mnuChangeMarks->trigger();
    ASSERT_TRUE(f.State().ChangeMarks);
    HookReads(f);
    ReadsBeforeShown beforeShown(source);
    f.Loader1->installEventFilter(&beforeShown);
    Write("a.log", "a new first line\n" + text, March2005 + 10);
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(guiLoads, 0);
    EXPECT_EQ(otherLoads, 1);
    ASSERT_TRUE(source);
    // Neither the read nor the compare's reads of the moved blocks ran on the GUI thread.
    EXPECT_EQ(beforeShown.guiReads, 0);
    EXPECT_GT(source->otherReads, 0);
    EXPECT_EQ(f.Memo1->LineCount(), lines + 1);
    // The compare kept every old line: only the new one is marked.
    EXPECT_EQ(f.mnuChanges->text(), "&Changes : 1");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(OffThreadReadTest, AFileOnAStalledMountLeavesTheWindowAnswering) {
    Write("a.log", "shown first\n");
    TForm1& f = Start({"a.log"});
    HookReads(f);
    gate.Close();
    Write("a.log", "written on a stalled mount\n", March2005 + 10);
    Tick(f);  // returns although the read cannot go on
    EXPECT_TRUE(f.Loader1->IsLoading());
    // The window keeps answering meanwhile, and shows what it had.
    bool answered = false;
    QTimer::singleShot(0, &f, [&] { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10'000));
    EXPECT_EQ(f.Memo1->Text(), "shown first\n");
    Tick(f);  // a tick while the read waits goes on with it
    EXPECT_TRUE(f.Loader1->IsLoading());
    gate.Open();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "written on a stalled mount\n");
    EXPECT_EQ(guiLoads, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
