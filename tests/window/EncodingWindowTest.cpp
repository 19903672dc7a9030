/*
 * Tests the encoding submenu: its captions with 自動判別 checked at start, a forced encoding that
 * reloads the file at once and names itself in mnuEncodingInUse, and a choice kept for the same
 * file across ticks and runs but reset to 自動判別 when another file is opened. The sample text is
 * written as EUC-JP bytes, so forcing Shift_JIS decodes those same bytes into different text.
 */
#include "WindowFixture.h"

#include <QAction>
#include <QMenu>
#include <QStringEncoder>

namespace {

const QString kText = QString::fromUtf16(u"ログを監視しています。ファイルが更新されました。\n");

QByteArray Encoded(const char* encoding, const QString& text) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Returns nullptr when no item of mnuEncodings has that caption.
QAction* Choice(TForm1& f, const QString& caption) {
    for (QAction* item : f.mnuEncodings) {
        if (item->text() == caption) return item;
    }
    return nullptr;
}

TEST_F(WindowTest, TheEncodingSubmenuOffersEveryChoiceWithAutoChecked) {
    TForm1& f = Start();
    EXPECT_EQ(f.mnuEncoding->title(), "文字コード(&K)");
    QStringList captions;
    for (QAction* item : f.mnuEncoding->actions()) captions.append(item->text());
    EXPECT_EQ(captions,
              QStringList({"自動判別", "UTF-8", "Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-16LE", "UTF-16BE"}));
    EXPECT_TRUE(Choice(f, "自動判別")->isChecked());
}

TEST_F(WindowTest, AChosenEncodingReloadsAtOnceAndShowsInTheInfoMenu) {
    const QString path = Write("euc.log", Encoded("EUC-JP", kText));
    TForm1& f = Start({path});
    EXPECT_EQ(f.Memo1->Text(), kText);
    EXPECT_EQ(f.mnuEncodingInUse->text(), "&Encoding : EUC-JP");

    // The EUC-JP bytes are read as Shift_JIS, so the text no longer matches kText.
    Choice(f, "Shift_JIS")->trigger();
    EXPECT_TRUE(Choice(f, "Shift_JIS")->isChecked());
    EXPECT_NE(f.Memo1->Text(), kText);
    EXPECT_EQ(f.mnuEncodingInUse->text(), "&Encoding : Shift_JIS");

    // Back on 自動判別, detection finds EUC-JP again and the text matches.
    Choice(f, "自動判別")->trigger();
    EXPECT_EQ(f.Memo1->Text(), kText);
    EXPECT_EQ(f.mnuEncodingInUse->text(), "&Encoding : EUC-JP");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WindowTest, TheChoiceIsKeptForTheFileUntilAnotherIsOpened) {
    const QString euc = Write("euc.log", Encoded("EUC-JP", kText));
    const QString other = Write("other.log", Encoded("EUC-JP", kText));
    TForm1& f = Start({euc});
    Choice(f, "Shift_JIS")->trigger();
    // A change to the same file is read the chosen way.
    Write("euc.log", Encoded("EUC-JP", kText + kText), March2005 + 10);
    Tick(f);
    EXPECT_EQ(f.mnuEncodingInUse->text(), "&Encoding : Shift_JIS");
    Close();
    EXPECT_TRUE(ReadBack(SettingsPath()).contains("Encoding=Shift_JIS\r\n"));

    TForm1& g = Start({euc});
    EXPECT_TRUE(Choice(g, "Shift_JIS")->isChecked());
    EXPECT_EQ(g.mnuEncodingInUse->text(), "&Encoding : Shift_JIS");
    // The file opened next, other.log, resets the choice to 自動判別.
    openAnswer = other;
    g.mnuOpenClick();
    EXPECT_TRUE(Choice(g, "自動判別")->isChecked());
    EXPECT_EQ(g.Memo1->Text(), kText);
    EXPECT_EQ(g.mnuEncodingInUse->text(), "&Encoding : EUC-JP");
}

}  // namespace
