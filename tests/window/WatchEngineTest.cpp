#include "WindowFixture.h"

#include "ChangeNotifier.h"
#include "Errors.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <map>

#include <unistd.h>

TEST_F(WindowTest, WindowHasItsDesignedCaptionAndComponents) {
    TForm1& f = Start();
    EXPECT_EQ(f.windowTitle(), " K e l m o r a");
    EXPECT_EQ(f.Memo1->Font().family(), QString::fromUtf16(u"ＭＳ Ｐゴシック"));
    EXPECT_EQ(f.Memo1->Font().pixelSize(), 12);
    EXPECT_TRUE(f.Timer1->Enabled());
    EXPECT_EQ(f.Timer1->Interval(), 500u);
    EXPECT_GE(f.StatusPanel0->width(), 120);
}

// Within one menu no two items share an access key, so Alt and a letter always reach the item
// it names; the menus gain items from several features.
TEST_F(WindowTest, NoTwoItemsOfAMenuShareAnAccessKey) {
    TForm1& f = Start();
    const auto accessKey = [](const QString& text) {
        for (qsizetype i = text.indexOf(u'&'); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'&', i + 2))
            if (text[i + 1] != u'&') return text[i + 1].toUpper();
        return QChar();
    };
    for (QAction* menu : f.menuBar()->actions()) {
        std::map<QChar, QString> seen;
        for (QAction* item : menu->menu()->actions()) {
            const QChar key = accessKey(item->text());
            if (key.isNull()) continue;
            const auto [at, added] = seen.emplace(key, item->text());
            EXPECT_TRUE(added) << menu->text().toStdString() << ": " << item->text().toStdString() << " and "
                               << at->second.toStdString();
        }
    }
}

TEST_F(WindowTest, MenuBarHoldsEveryItemInOrderWithItsKey) {
    TForm1& f = Start();
    struct Item {
        QString caption;
        QString shortcut;
    };
    const QList<QList<Item>> expected{
        {{"ファイル(&F)", ""},
         {"監視対象ファイル(テキスト)を開く(&O)", "Ctrl+O"},
         {"監視対象ファイルを再読込する(&R)", "Ctrl+R"},
         {"-", ""},
         {"監視対象ファイルを指定エディタで開く(&E)", "Ctrl+E"},
         {"-", ""},
         {"監視対象ファイルを削除する(&D)", "Ctrl+D"},
         {"-", ""},
         {"history", ""},
         {"history", ""},
         {"history", ""},
         {"history", ""},
         {"history", ""},
         {"history", ""},
         {"history", ""},
         {"history", ""},
         {"history", ""},
         {"history", ""},
         {"-", ""},
         {"終了(&X)", "Ctrl+X"}},
        {{"編集(&E)", ""},
         {"コピー(&C)", "Ctrl+C"},
         {"すべて選択(&A)", "Ctrl+A"},
         {"-", ""},
         {"検索(&S)", "/"},
         {"次を検索(&N)", "F3"},
         {"前を検索(&P)", "Shift+F3"},
         {"絞り込み(&F)...", "&"},
         {"絞り込み表示と本文を切り替え", "F6"},
         {"行へ移動(&G)...", "Ctrl+G"},
         {"-", ""},
         {"変更マークを消す(&K)", ""},
         {"次の変更へ(&D)", "F8"},
         {"前の変更へ(&U)", "Shift+F8"},
         {"-", ""},
         {"ブックマークの設定/解除(&B)", "Ctrl+F2"},
         {"次のブックマーク(&J)", "F2"},
         {"前のブックマーク(&H)", "Shift+F2"}},
        {{"情報(&I)", ""},
         {"タイムスタンプ(&T)", ""},
         {"ファイル名(&F)", ""},
         {"行数(&L)", ""},
         {"&Encoding : ", ""},
         {"&Changes : 0", ""}},
        {{"オプション(&O)", ""},
         {"常時手前に表示(&1)", "Ctrl+1"},
         {"ステータスバー(&2)", "Ctrl+2"},
         {"ステータスバーのファイル名を左に寄せる(&3)", "Ctrl+3"},
         {"スクロールバー(&4)", "Ctrl+4"},
         {"-", ""},
         {"カーソルを最終行に(&L)", "Ctrl+L"},
         {"フォント(&N)", "Ctrl+N"},
         {"エディタ指定(&I)", "Ctrl+I"},
         {"ファイルを開くフィルタ(&F)", "Ctrl+F"},
         {"監視タイマー(&T)", "Ctrl+T"},
         {"対象ファイル削除時に確認する(&W)", "Ctrl+W"},
         {"-", ""},
         {"ハイライト(&G)", ""},
         {"ハイライト設定(&J)...", ""},
         {"変更を即時に反映(&R)", ""},
         {"文字コード(&K)", ""},
         {"変更行を強調表示(&M)", ""},
         {"エスケープシーケンスを色で表示(&E)", ""},
         {"行番号を表示(&U)", ""},
         {"タイトルにファイル名を表示(&Y)", ""}},
        {{"ヘルプ(&H)", ""}, {"ヘルプ(&H)", "Ctrl+H"}, {"バージョン情報(&V)", "Ctrl+V"}},
    };
    const QList<QAction*> menus = f.menuBar()->actions();
    ASSERT_EQ(menus.size(), expected.size());
    for (int m = 0; m < menus.size(); ++m) {
        EXPECT_EQ(menus[m]->text(), expected[m][0].caption);
        const QList<QAction*> items = menus[m]->menu()->actions();
        ASSERT_EQ(items.size(), expected[m].size() - 1) << expected[m][0].caption.toStdString();
        for (int i = 0; i < items.size(); ++i) {
            const Item& want = expected[m][i + 1];
            if (want.caption == "-") {
                EXPECT_TRUE(items[i]->isSeparator()) << m << "/" << i;
            } else if (want.caption != "history") {
                EXPECT_EQ(items[i]->text(), want.caption);
                EXPECT_EQ(items[i]->shortcut().toString(), want.shortcut) << want.caption.toStdString();
            }
        }
    }
    const QStringList scrollItems{"Both", "Horizontal", "Vertical", "None"};
    const QList<QAction*> scroll = f.mnuScrollBar->menu()->actions();
    ASSERT_EQ(scroll.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(scroll[i]->text(), scrollItems[i]);
    EXPECT_EQ(f.mnuFileName->actions().constFirst()->text(), "フルパス(&P)");
}

TEST_F(WindowTest, StartsOnAFileAndShowsItAsTheLoadDescribes) {
    Write("a.log", "a\r\nb\r\n");
    TForm1& f = Start({"sub/../a.log"});
    const QString path = Path("a.log");
    EXPECT_EQ(f.State().TargetFile, path);
    EXPECT_EQ(f.Memo1->Text(), "a\nb\n");
    EXPECT_EQ(f.Memo1->TextLength(), 6);
    EXPECT_EQ(f.State().CaretPos, 6);
    EXPECT_EQ(f.Memo1->SelStart(), 4);  // offset 5 lies inside the last CR LF: the end of "b"
    EXPECT_EQ(Panel0(), "2005/03/14 09:05:08");
    EXPECT_EQ(Panel1(), path);
    EXPECT_EQ(f.mnuTimeStamp->text(), "&TimeStamp : 2005/03/14 09:05:08");
    EXPECT_EQ(f.mnuFileName->title(), "&FileName : a.log");
    EXPECT_EQ(f.mnuLine->text(), QString::fromUtf16(u"&LinesCount : 2行"));
    EXPECT_EQ(f.mnuFilePath->text(), "&Path : " + path);
    EXPECT_EQ(f.State().History[0], path);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowTest, LineCountAndCaretFollowTheText) {
    struct Case {
        const char* name;
        QByteArray content;
        qint64 lines;
        qint64 length;
        qint64 caret;  // one character before the end, as the view shows it
    };
    const Case cases[] = {
        {"empty", "", 0, 0, 0},
        {"two ended", "a\r\nb\r\n", 2, 6, 4},
        {"two unended", "a\r\nb", 2, 4, 3},
        {"lf and cr", "a\nb\rc", 3, 7, 6},
        {"one long line", QByteArray(5000, 'x'), 1, 5000, 4999},
        {"blank last lines", "a\n\n", 2, 5, 3},
    };
    for (const Case& c : cases) {
        Write("c.log", c.content);
        TForm1& f = Start({"c.log"});
        f.resize(200, 200);  // a narrow window wraps the long line, which still counts once
        EXPECT_EQ(f.Memo1->LineCount(), c.lines) << c.name;
        EXPECT_EQ(f.mnuLine->text(), QStringLiteral("&LinesCount : %1行").arg(c.lines)) << c.name;
        EXPECT_EQ(f.State().CaretPos, c.length) << c.name;
        EXPECT_EQ(f.Memo1->SelStart(), c.caret) << c.name;
    }
}

TEST_F(WindowTest, WithCaretToEndOffTheRememberedCaretIsRestored) {
    Write("kelmora.ini", "[Form]\r\nCursorPositionLast=0\r\n");
    Write("a.log", "first\r\nsecond\r\n");
    TForm1& f = Start({"a.log"});
    EXPECT_EQ(f.Memo1->SelStart(), 0);
    f.Memo1->SetCaret(7);
    f.Memo1MouseDown();
    EXPECT_EQ(f.State().CaretPos, 7);
    Write("a.log", "first\r\nsecond\r\nthird\r\n", March2005 + 10);
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "first\nsecond\nthird\n");
    EXPECT_EQ(f.Memo1->SelStart(), 7);
}

TEST_F(WindowTest, CaretMemoryReadsTheCaretAfterTheViewMovedIt) {
    Write("a.log", "one\r\ntwo\r\n");
    TForm1& f = Start({"a.log"});
    f.show();
    QWidget* view = f.Memo1;
    f.Memo1->SetCaret(0);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(f.State().CaretPos, 5);
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(f.State().CaretPos, 8);
}

TEST_F(WindowTest, PollGoesThroughNoFilePendingAndWatching) {
    TForm1& f = Start();
    EXPECT_TRUE(f.State().TargetFile.isEmpty());
    f.Timer1Timer();
    Loaded();
    EXPECT_TRUE(f.Memo1->Text().isEmpty());

    // Pending: named but missing; shown with an empty timestamp, loaded when it appears.
    TForm1& g = Start({"later.log"});
    EXPECT_EQ(Panel0(), "");
    EXPECT_EQ(Panel1(), Path("later.log"));
    g.Timer1Timer();
    Loaded();
    EXPECT_TRUE(g.Memo1->Text().isEmpty());
    Write("later.log", "hello\n");
    g.Timer1Timer();
    Loaded();
    EXPECT_EQ(g.Memo1->Text(), "hello\n");
    EXPECT_EQ(Panel0(), "2005/03/14 09:05:08");

    // Watching: an unchanged file is not loaded again (the caret stays where the user put it).
    g.Memo1->SetCaret(1);
    g.Timer1Timer();
    Loaded();
    EXPECT_EQ(g.Memo1->SelStart(), 1);

    // A rewrite to the same size within the same second is still seen.
    Write("later.log", "world\n", March2005, 500'000'000);
    g.Timer1Timer();
    Loaded();
    EXPECT_EQ(g.Memo1->Text(), "world\n");

    // Deleted: the view is cleared, the status bar and captions keep the last load's values.
    QFile::remove(Path("later.log"));
    g.Timer1Timer();
    Loaded();
    EXPECT_TRUE(g.Memo1->Text().isEmpty());
    EXPECT_EQ(Panel0(), "2005/03/14 09:05:08");
    EXPECT_EQ(g.mnuTimeStamp->text(), "&TimeStamp : 2005/03/14 09:05:08");

    // Re-created with the very same times: loaded all the same.
    Write("later.log", "world\n", March2005, 500'000'000);
    g.Timer1Timer();
    Loaded();
    EXPECT_EQ(g.Memo1->Text(), "world\n");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowTest, UnchangedTextLeavesTheViewUntouched) {
    Write("a.log", "same\n");
    TForm1& f = Start({"a.log"});
    Write("a.log", "same\n", March2005 + 4);
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(Panel0(), "2005/03/14 09:05:12");  // the captions are rewritten all the same
    EXPECT_EQ(f.mnuTimeStamp->text(), "&TimeStamp : 2005/03/14 09:05:12");
}

TEST_F(WindowTest, ReReadOfAMissingFileChangesNothing) {
    Write("a.log", "kept\n");
    TForm1& f = Start({"a.log"});
    QFile::remove(Path("a.log"));
    EXPECT_EQ(Message([&] { f.mnuReReadClick(); }), "日付に変換できない値が渡されました");
    EXPECT_EQ(f.Memo1->Text(), "kept\n");
    EXPECT_EQ(f.State().TimeStamp, "2005/03/14 09:05:08");
}

TEST_F(WindowTest, AFileThatCannotBeReadIsReportedOnceWithItsPath) {
    Write("a.log", "before\n");
    TForm1& f = Start({"a.log"});
    QFile::remove(Path("a.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("a.log")).constData(), 0600), 0);
    const QString message = LoadMessage([&] { f.Timer1Timer(); });
    EXPECT_TRUE(message.contains(Path("a.log"))) << message.toStdString();
    EXPECT_EQ(f.Memo1->Text(), "before\n");
    EXPECT_NE(f.State().TimeStamp, "2005/03/14 09:05:08");  // recorded before the read failed
    EXPECT_EQ(LoadMessage([&] { f.Timer1Timer(); }), "");   // and not retried until it changes
}

TEST_F(WindowTest, AFileTooLargeForTheViewIsRefused) {
    Write("a.log", "small\n");
    TForm1& f = Start({"a.log"});
    f.Loader1->SetLimit(16);
    Write("a.log", QByteArray(1000, '\n'), March2005 + 2);
    EXPECT_EQ(LoadMessage([&] { f.mnuReReadClick(); }), "文字列の大きさがメモの制限を越えました");
    EXPECT_EQ(f.Memo1->Text(), "small\n");
}

TEST_F(WindowTest, AFailedFirstLoadIsReportedAndPollingStillStarts) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("p.log")).constData(), 0600), 0);
    TForm1& f = Start({"p.log"});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(Path("p.log")));
    EXPECT_TRUE(errors[0].endsWith('.'));
    EXPECT_TRUE(f.Timer1->Enabled());
    EXPECT_GE(f.StatusPanel0->width(), 120);
    EXPECT_TRUE(f.mnuHistory[0]->isVisible());
    QFile::remove(Path("p.log"));
    Write("p.log", "now a file\n", March2005 + 100);
    f.Timer1Timer();
    Loaded();
    EXPECT_EQ(f.Memo1->Text(), "now a file\n");
}

TEST_F(WindowTest, EncodingsAndNulBytesShowAsText) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"utf8", "\xE3\x83\xAD\xE3\x82\xB0\n", QString::fromUtf16(u"ログ\n")},
        {"shift_jis", "\x83\x8D\x83\x4F\r\n", QString::fromUtf16(u"ログ\n")},
        {"utf16le", QByteArray("\xFF\xFE\xED\x30\xB0\x30", 6), QString::fromUtf16(u"ログ")},
        {"nul", QByteArray("a\0b\nc", 5), QString::fromUtf16(u"a\u2400b\nc")},
    };
    for (const Case& c : cases) {
        Write("e.log", c.bytes);
        TForm1& f = Start({"e.log"});
        EXPECT_EQ(f.Memo1->Text(), c.text) << c.name;
    }
}

TEST_F(WindowTest, MenuKeysReachTheMenuWhileTheViewHasFocus) {
    Write("a.log", "copy me\n");
    TForm1& f = Start({"a.log"});
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QWidget* view = f.Memo1;
    view->setFocus();

    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.Memo1->SelectedText(), "copy me\n");
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "copy me\n");
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("\"Kelmora.exe\" for WindowsXP Version 1.5"));
    EXPECT_EQ(f.Memo1->Text(), "copy me\n");  // nothing pasted
    QTest::keyClick(view, Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(f.State().ScrollBarMode, ScrollBarMode::Both);
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(QFile::exists(SettingsPath()));
    EXPECT_EQ(f.Memo1->Text(), "copy me\n");  // nothing cut
}

TEST_F(WindowTest, InfoItemsCarryNoCommand) {
    Write("a.log", "x\n");
    TForm1& f = Start({"a.log"});
    const QString before = f.Memo1->Text();
    f.mnuTimeStamp->trigger();
    f.mnuFilePath->trigger();
    f.mnuLine->trigger();
    EXPECT_EQ(f.Memo1->Text(), before);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowTest, ALargeFileLoadsOffTheGuiThreadAndFinishesTheLoadSteps) {
    QByteArray big;
    const QByteArray line =
        "2026/12/15 12:00:00 ログの一行、百バイトほどの長さにそろえた試験用のテキストです。 0123456789\n";
    while (big.size() <= (qint64(17) << 20)) big.append(line);
    const qint64 lines = big.size() / line.size();
    Write("big.log", "small first\n");
    TForm1& f = Start({"big.log"});
    Write("big.log", big, March2005 + 10);
    QSignalSpy finished(f.Loader1, &DocumentLoader::Finished);
    Tick(f);
    EXPECT_TRUE(f.Loader1->IsLoading());
    EXPECT_TRUE(Panel0().startsWith(QString::fromUtf16(u"読込中")));
    EXPECT_EQ(f.Memo1->Text(), "small first\n");  // shown until the new text is ready
    Tick(f);                                      // nothing new: the load under way goes on
    ASSERT_TRUE(finished.wait(120'000));
    EXPECT_EQ(f.Memo1->LineCount(), lines);
    EXPECT_EQ(f.mnuLine->text(), QStringLiteral("&LinesCount : %1行").arg(lines));
    EXPECT_EQ(Panel0(), "2005/03/14 09:05:18");
    EXPECT_EQ(f.State().CaretPos, f.Memo1->TextLength());
    EXPECT_TRUE(errors.isEmpty());

    // Too large by now: reported through the central handler, and the status bar as it was.
    // An index of less than a byte a line.
    f.Loader1->SetLimit(lines);
    Write("big.log", big + "past the limit\n", March2005 + 14);
    Tick(f);
    // The window's handler raises, so the emission ends there: wait for the report instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 120'000));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QString::fromUtf16(u"文字列の大きさがメモの制限を越えました."));
    EXPECT_EQ(Panel0(), "2005/03/14 09:05:18");
    EXPECT_EQ(f.Memo1->LineCount(), lines);
    f.Loader1->SetLimit(qint64(1) << 40);

    // Deleted while a reload runs: the load is dropped and the view cleared.
    Write("big.log", big + "one more line\n", March2005 + 20);
    Tick(f);
    QFile::remove(Path("big.log"));
    Tick(f);
    EXPECT_FALSE(f.Loader1->IsLoading());
    EXPECT_TRUE(f.Memo1->Text().isEmpty());
}

TEST_F(WindowTest, EveryShortcutRunsItsCommandFromTheView) {
    Write("a.log", "x\n");
    TForm1& f = Start({"a.log"});
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.Memo1->setFocus();
    f.Timer1->SetEnabled(false);  // only Ctrl+R may load the change below
    Write("a.log", "changed\n", March2005 + 20);
    confirmAnswer = false;
    struct Case {
        Qt::Key key;
        std::function<bool()> ran;
    };
    const Case cases[] = {
        {Qt::Key_O, [&] { return openCalls.size() == 1; }},
        {Qt::Key_E, [&] { return openCalls.size() == 2; }},  // no editor yet: the choice first
        {Qt::Key_I, [&] { return openCalls.size() == 3; }},
        {Qt::Key_F, [&] { return inputCalls.size() == 1; }},
        {Qt::Key_T, [&] { return inputCalls.size() == 2; }},
        {Qt::Key_N, [&] { return fontOffered.has_value(); }},
        {Qt::Key_D, [&] { return confirmations.size() == 1; }},
        {Qt::Key_H, [&] { return messages.size() == 1; }},
        {Qt::Key_2, [&] { return !f.State().ShowStatusBar; }},
        {Qt::Key_3, [&] { return f.State().FileNameMyFormat; }},
        {Qt::Key_L, [&] { return !f.State().CursorPositionLast; }},
        {Qt::Key_W, [&] { return !f.State().DelDialog; }},
        {Qt::Key_R, [&] { return f.Memo1->Text() == "changed\n"; }},
        {Qt::Key_1, [&] { return !f.StayOnTop(); }},
    };
    for (const Case& c : cases) {
        QTest::keyClick(f.Memo1, c.key, Qt::ControlModifier);
        Loaded();
        EXPECT_TRUE(c.ran()) << QKeySequence(Qt::CTRL | c.key).toString().toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(WindowTest, ANarrowWindowClipsTheStatusPanelsInsteadOfOverlappingThem) {
    Write("a rather long name for a log file that will not fit.log", "x\n");
    TForm1& f = Start({"a rather long name for a log file that will not fit.log"});
    f.show();
    for (const int width : {600, 240, 150}) {
        f.resize(width, 200);
        QApplication::processEvents();
        EXPECT_LE(f.width(), std::max(width, 200)) << width;
        const QRect time = f.StatusPanel0->geometry();
        const QRect path = f.StatusPanel1->geometry();
        EXPECT_TRUE(path.width() <= 0 || time.right() < path.left()) << width;
        EXPECT_LE(path.right(), f.statusBar()->width()) << width;
    }
}

TEST_F(WindowTest, ALargeFileThatGrowsAtEveryTickOfItsLoadIsStillShown) {
    QByteArray big;
    const QByteArray line =
        "2026/12/15 12:00:00 ログの一行、百バイトほどの長さにそろえた試験用のテキストです。 0123456789\n";
    while (big.size() <= (qint64(17) << 20)) big.append(line);
    Write("busy.log", "small first\n");
    TForm1& f = Start({"busy.log"});
    Write("busy.log", big, March2005 + 10);
    Tick(f);
    ASSERT_TRUE(f.Loader1->IsLoading());
    // A writer appends a line before every tick for as long as the load runs; each tick sees a
    // changed file. Not one of them may throw the load away.
    qint64 lines = big.size() / line.size();
    for (int tick = 0; f.Loader1->IsLoading() && tick < 2000; ++tick) {
        {
            QFile file(Path("busy.log"));
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("appended during the load " + QByteArray::number(tick) + "\n");
        }
        SetModified("busy.log", March2005 + 12 + 2 * tick);
        ++lines;
        Tick(f);
        QCoreApplication::processEvents();
    }
    // What came during the load is indexed as an append once it ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Loader1->IsLoading() && f.Memo1->LineCount() == lines; }, 120'000));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(f.mnuLine->text(), QStringLiteral("&LinesCount : %1行").arg(lines));
    EXPECT_TRUE(f.Memo1->Document()->LineText(lines - 1).startsWith("appended during the load"));
}

// With the default scroll bars (no wrap) a last line wider than the window puts the caret at its
// end, out of sight to the right: the view stays at the start of the lines, where the timestamps
// are, unless the user scrolled it sideways, and then it stays where the user put it.
TEST_F(WindowTest, ALoadNeverScrollsTheViewSideways) {
    const QByteArray wide = "2026/12/17 12:00:00.000 " + QByteArray(600, 'x') + "\n";
    struct Case {
        const char* name;
        int scrolled;  // by the user, before the append
    };
    const Case cases[] = {{"at the start of the lines", 0}, {"scrolled sideways by the user", 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("wide.log", "2026/12/17 11:59:59.000 short\n" + wide);
        TForm1& f = Start({"wide.log"});
        f.show();
        f.resize(400, 200);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        QScrollBar* sideways = f.Memo1->horizontalScrollBar();
        ASSERT_EQ(f.Memo1->ScrollBarMode(), TextView::ScrollBars::Both);
        EXPECT_EQ(sideways->value(), 0) << "opened";
        ASSERT_GT(sideways->maximum(), c.scrolled);
        sideways->setValue(c.scrolled);

        Write("wide.log", "2026/12/17 11:59:59.000 short\n" + wide + wide, March2005 + 10);
        Tick(f);
        EXPECT_EQ(f.Memo1->SelStart(), f.Memo1->TextLength() - 2);
        EXPECT_EQ(sideways->value(), c.scrolled) << "after an append";
        EXPECT_TRUE(f.Memo1->ShowsLastLine());
    }
}

TEST_F(WindowTest, AFileThatChangesUnderItsViewIsLoadedOnlyAtThePollsAndTheNotificationsPace) {
    // Forty blocks of 64 KiB: more than the view's reads keep, so each block below is read anew.
    QByteArray bytes;
    for (int i = 0; bytes.size() < 40 * (64 << 10); ++i) bytes += "line " + QByteArray::number(i) + " of a log\n";
    Write("a.log", bytes);
    TForm1& f = Start({"a.log"});
    // Only the view's reads tell of the changes below: no notification of the writes comes.
    f.State().Instant = false;
    f.InstantSetting();
    int ticks = 0;
    int checks = 0;
    QObject::connect(f.Timer1, &PollTimer::Tick, &f, [&] { ++ticks; });
    QObject::connect(f.Notifier1, &ChangeNotifier::Changed, &f, [&] { ++checks; });
    int loads = 0;
    const TextDocument* shown = f.Memo1->Document().get();
    for (int k = 1; k <= 30; ++k) {
        // Changed in place, at the same size and time: the file's signature stays as it was.
        const qint64 at = k * (64 << 10) + 10;
        bytes[at] = bytes[at] == 'X' ? 'Y' : 'X';
        Write("a.log", bytes);
        const std::shared_ptr<TextDocument> document = f.Memo1->Document();
        (void)document->LineText(document->LineOfByte(at));
        QCoreApplication::processEvents();
        if (f.Memo1->Document().get() != shown) ++loads;
        shown = f.Memo1->Document().get();
    }
    EXPECT_GE(loads, 1);
    EXPECT_LE(loads, ticks + checks);
}

TEST_F(WindowTest, AFileThatSaysItIsEmptyIsShownAndReadAgainAtEveryTick) {
    // procfs gives its files no size, and /proc/self/io counts the bytes this process has read:
    // no two reads of it are the same.
    const QString path = QStringLiteral("/proc/self/io");
    if (!QFile::exists(path)) GTEST_SKIP() << "no I/O accounting in this kernel";
    TForm1& f = Start({path});
    f.show();
    int ticks = 0;
    int checks = 0;
    QObject::connect(f.Timer1, &PollTimer::Tick, &f, [&] { ++ticks; });
    QObject::connect(f.Notifier1, &ChangeNotifier::Changed, &f, [&] { ++checks; });
    EXPECT_TRUE(f.Memo1->Document()->LineText(0).startsWith("rchar: "));
    // Painted again and again, it is loaded by nothing but the poll and the notifications.
    int loads = 0;
    const TextDocument* shown = f.Memo1->Document().get();
    for (int k = 0; k < 50; ++k) {
        f.Memo1->update();
        QCoreApplication::processEvents();
        if (f.Memo1->Document().get() != shown) ++loads;
        shown = f.Memo1->Document().get();
    }
    EXPECT_LE(loads, ticks + checks);
    EXPECT_FALSE(f.Memo1->Document()->IsStale());
    // Its signature tells nothing, so each tick reads it again and shows what it read.
    for (int k = 0; k < 3; ++k) {
        const std::shared_ptr<TextDocument> before = f.Memo1->Document();
        const QString first = before->LineText(0);
        f.Timer1Timer();
        Loaded();
        EXPECT_NE(f.Memo1->Document(), before);
        EXPECT_TRUE(f.Memo1->Document()->LineText(0).startsWith("rchar: "));
        EXPECT_NE(f.Memo1->Document()->LineText(0), first);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}
