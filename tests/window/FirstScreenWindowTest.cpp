// A big file's first screen shows while its index is held back (a read that waits at a gate):
// the end or the start, no line numbers that are not known yet, Ctrl+Home and Ctrl+End between
// the ends, appends at the end, and the loaded text in its place on the same bytes.
#include "ReadGate.h"
#include "WindowFixture.h"

#include <QImage>

namespace {

class FirstScreenWindowTest : public WindowTest {
protected:
    // Lines numbered from 0, "line 000123 ...", each 40 bytes.
    static QByteArray Lines(int count) {
        QByteArray text;
        for (int k = 0; k < count; ++k)
            text +=
                QByteArray("line ") + QByteArray::number(k).rightJustified(6, '0') + " of a log held back.........\n";
        return text;
    }

    // A window watching a small file, whose next loads wait at the gate, and which shows a first
    // screen for files from 64 KiB; then big.log opened, with caret-to-end as asked; its load
    // fails when asked to.
    TForm1& OpenHeldBack(bool caretToEnd, int lines = 20'000, bool fails = false) {
        Write("small.log", "small\n");
        TForm1& f = Start({"small.log"});
        if (f.State().CursorPositionLast != caretToEnd) f.mnuCursorPositionLast->trigger();
        f.FirstScreenFromBytes = qint64(64) << 10;
        f.Loader1->SetRead([this, fails](const QString& path, const std::shared_ptr<TextDocument>& base,
                                         const DocumentReadOptions& options) {
            gate.Pass();
            if (!fails) return ReadDocumentFile(path, base, options);
            DocumentRead failed;
            failed.error = QStringLiteral("the read failed");
            return failed;
        });
        gate.Close();
        big = Lines(lines);
        openAnswer = Write("big.log", big);
        f.mnuOpenClick();
        EXPECT_TRUE(f.Loader1->IsLoading());
        return f;
    }

    void TearDown() override {
        gate.Open();
        WindowTest::TearDown();
    }

    // Waits for the first screen of that end to be shown.
    static bool ScreenShown(TForm1& f, bool tail) {
        return QTest::qWaitFor([&] { return f.FirstScreenShown() && f.FirstScreenShowsTail() == tail; }, 30'000);
    }

    // Whether the gutter shows anything but its background (numbers, marks).
    static bool GutterDrawn(TForm1& f) {
        f.Memo1->show();
        const QImage image = f.Memo1->viewport()->grab().toImage();
        const int gutter = f.Memo1->GutterWidth();
        if (gutter <= 0) return false;
        const QRgb background = image.pixel(gutter / 2, image.height() - 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < gutter; ++x)
                if (image.pixel(x, y) != background) return true;
        return false;
    }

    QString LineOf(int k) const { return QString::fromLatin1(big.mid(qsizetype(k) * 40, 39)); }

    ReadGate gate;
    QByteArray big;
};

}  // namespace

TEST_F(FirstScreenWindowTest, WithCaretToEndTheEndShowsFirstWithoutLineNumbers) {
    TForm1& f = OpenHeldBack(true);
    ASSERT_TRUE(ScreenShown(f, true));
    EXPECT_TRUE(f.Loader1->IsLoading());
    const TextDocument& screen = *f.Memo1->Document();
    EXPECT_TRUE(screen.IsFirstScreen());
    EXPECT_FALSE(screen.LineNumbersKnown());
    EXPECT_EQ(screen.LineText(screen.TextLineCount() - 1), LineOf(19'999));
    // The caret at the end, and the count waits for the index.
    EXPECT_TRUE(f.Memo1->CaretOnLastLine());
    EXPECT_EQ(f.mnuLine->text(), QStringLiteral("&LinesCount : 数えています…"));
    EXPECT_FALSE(GutterDrawn(f));

    gate.Open();
    Loaded();
    EXPECT_FALSE(f.FirstScreenShown());
    EXPECT_FALSE(f.Memo1->Document()->IsFirstScreen());
    EXPECT_EQ(f.Memo1->LineCount(), 20'000);
    EXPECT_EQ(f.mnuLine->text(), QStringLiteral("&LinesCount : 20000行"));
    EXPECT_TRUE(f.Memo1->CaretOnLastLine());
    EXPECT_TRUE(f.Memo1->ShowsLastLine());
    EXPECT_TRUE(GutterDrawn(f));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(FirstScreenWindowTest, WithoutCaretToEndTheStartShowsWithItsNumbers) {
    TForm1& f = OpenHeldBack(false);
    ASSERT_TRUE(ScreenShown(f, false));
    const TextDocument& screen = *f.Memo1->Document();
    EXPECT_TRUE(screen.LineNumbersKnown());
    EXPECT_EQ(screen.LineText(0), LineOf(0));
    EXPECT_EQ(f.Memo1->SelStart(), 0);
    EXPECT_TRUE(GutterDrawn(f));
    gate.Open();
    Loaded();
    EXPECT_EQ(f.Memo1->SelStart(), 0);
    EXPECT_EQ(f.Memo1->TopLine(), 0);
}

TEST_F(FirstScreenWindowTest, CtrlHomeAndCtrlEndShowTheOtherEndAtOnce) {
    TForm1& f = OpenHeldBack(true);
    ASSERT_TRUE(ScreenShown(f, true));
    QTest::keyClick(f.Memo1, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(ScreenShown(f, false));
    EXPECT_EQ(f.Memo1->SelStart(), 0);
    EXPECT_EQ(f.Memo1->Document()->LineText(0), LineOf(0));
    EXPECT_TRUE(GutterDrawn(f));
    // Away from the end, the follow pauses.
    EXPECT_FALSE(f.Session().Following());
    QTest::keyClick(f.Memo1, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(ScreenShown(f, true));
    EXPECT_TRUE(f.Memo1->CaretOnLastLine());
    EXPECT_TRUE(f.Session().Following());
    EXPECT_FALSE(GutterDrawn(f));
    EXPECT_TRUE(f.Loader1->IsLoading());
}

TEST_F(FirstScreenWindowTest, TheLoadedTextKeepsTheCaretAndTopOnTheSameBytes) {
    struct Case {
        const char* name;
        bool caretToEnd;
        Qt::Key move;  // pressed three times on the first screen
        int caretLine;
    };
    for (const Case& c : {Case{"head, caret down", false, Qt::Key_Down, 3},
                          Case{"tail, caret up (the follow pauses)", true, Qt::Key_Up, 19'996}}) {
        SCOPED_TRACE(c.name);
        TForm1& f = OpenHeldBack(c.caretToEnd);
        ASSERT_TRUE(ScreenShown(f, c.caretToEnd));
        for (int k = 0; k < 3; ++k) QTest::keyClick(f.Memo1, c.move);
        const qint64 screenTop = f.Memo1->TopLine();
        const TextDocument& screen = *f.Memo1->Document();
        const QString topText = screen.LineText(screenTop);
        const QString caretText = screen.LineText(screen.LineOfOffset(f.Memo1->SelStart()));
        gate.Open();
        Loaded();
        const TextDocument& text = *f.Memo1->Document();
        ASSERT_FALSE(text.IsFirstScreen());
        const qint64 caretLine = text.LineOfOffset(f.Memo1->SelStart());
        EXPECT_EQ(caretLine, c.caretLine);
        EXPECT_EQ(text.LineText(caretLine), caretText);
        EXPECT_EQ(text.LineText(f.Memo1->TopLine()), topText);
        EXPECT_EQ(f.State().CaretPos, f.Memo1->SelStart());
        if (c.caretToEnd) {
            EXPECT_FALSE(f.Session().Following());
            // Nothing counted as come since the pause.
            EXPECT_EQ(f.Session().NewLines(f.Memo1->LineCount()), 0);
        }
        gate.Close();
    }
}

TEST_F(FirstScreenWindowTest, AnAppendDuringTheLoadShowsAtTheEnd) {
    TForm1& f = OpenHeldBack(true);
    ASSERT_TRUE(ScreenShown(f, true));
    QFile file(Path("big.log"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("an appended line\n");
    file.close();
    SetModified("big.log", March2005 + 10);
    f.Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TextDocument& shown = *f.Memo1->Document();
            return shown.LineText(shown.TextLineCount() - 1) == "an appended line";
        },
        30'000));
    EXPECT_TRUE(f.Memo1->Document()->IsFirstScreen());
    EXPECT_TRUE(f.Memo1->CaretOnLastLine());
    gate.Open();
    Loaded();
    EXPECT_EQ(f.Memo1->LineCount(), 20'001);
    EXPECT_EQ(f.Memo1->Document()->LineText(20'000), "an appended line");
    EXPECT_TRUE(f.Memo1->CaretOnLastLine());
}

TEST_F(FirstScreenWindowTest, ASmallFileShowsNoFirstScreen) {
    TForm1& f = OpenHeldBack(true, 100);
    // Nothing was asked of the first screen's reader: the view waits for the load as before.
    EXPECT_FALSE(f.FirstScreen1->IsLoading());
    EXPECT_FALSE(f.FirstScreenShown());
    EXPECT_EQ(f.Memo1->Text(), "small\n");
    gate.Open();
    Loaded();
    EXPECT_EQ(f.Memo1->LineCount(), 100);
}

TEST_F(FirstScreenWindowTest, AFailedLoadShowsWhatWasShownBeforeAndReportsIt) {
    TForm1& f = OpenHeldBack(true, 20'000, true);
    ASSERT_TRUE(ScreenShown(f, true));
    gate.Open();
    Loaded();
    EXPECT_FALSE(f.FirstScreenShown());
    EXPECT_EQ(f.Memo1->Text(), "small\n");
    EXPECT_EQ(f.mnuLine->text(), QStringLiteral("&LinesCount : 1行"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith("the read failed")) << errors.front().toStdString();
}
