/*
 * Tests the helpers that tie a non-native QFontDialog to the style the user had: NearestStyle
 * names a family's style for a bold and italic pair, SetDialogFont puts a font into the dialog,
 * KeepStyleAcrossFamilies keeps bold and italic when another family is picked, and
 * ShowColorInSample colours the sample text. The style test runs only where DejaVu Sans Mono is
 * installed, since the expected style names are that family's.
 */
#include "FontDialogSupport.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>

namespace {

// Picks family in the dialog's family list as a click would.
bool PickFamily(QFontDialog& dialog, const QString& family) {
    // The family list is taken as the first QListView among the dialog's children; with none, the
    // pick fails.
    QListView* families = dialog.findChildren<QListView*>().value(0);
    if (!families) return false;
    // An exact match on the display text, at most one hit, searched from the first row.
    const QModelIndexList found =
        families->model()->match(families->model()->index(0, 0), Qt::DisplayRole, family, 1, Qt::MatchExactly);
    if (found.isEmpty()) return false;
    families->setCurrentIndex(found.first());
    return true;
}

}  // namespace

TEST(FontDialog, PickingAFamilyKeepsTheStyleTheUserHad) {
    const QString mono = QStringLiteral("DejaVu Sans Mono");
    if (!QFontDatabase::hasFamily(mono)) GTEST_SKIP() << "needs " << mono.toStdString();
    EXPECT_EQ(NearestStyle(mono, false, false), "Book");
    EXPECT_EQ(NearestStyle(mono, true, false), "Bold");
    EXPECT_EQ(NearestStyle(mono, false, true), "Oblique");
    EXPECT_EQ(NearestStyle(mono, true, true), "Bold Oblique");
    // A family that is not installed gives an empty style name.
    EXPECT_TRUE(NearestStyle("Kelmora No Such Family", false, false).isEmpty());

    // From a family whose upright style is named otherwise (Qt's dialog takes Oblique then), and
    // from styles the new family has under the same names.
    struct Case {
        const char* family;
        bool bold, italic;
    };
    // IPAGothic starts upright, DejaVu Sans starts bold or italic; each case must end in the
    // monospace family with the same weight and slant.
    for (const Case c :
         {Case{"IPAGothic", false, false}, Case{"DejaVu Sans", true, false}, Case{"DejaVu Sans", false, true}}) {
        QFont start(QString::fromLatin1(c.family), 12);
        start.setBold(c.bold);
        start.setItalic(c.italic);
        QFontDialog dialog;
        dialog.setOptions(QFontDialog::DontUseNativeDialog);
        SetDialogFont(&dialog, start);
        // SetDialogFont must carry bold and italic into the dialog, or the checks after the pick
        // would compare against a start that was already lost.
        EXPECT_EQ(dialog.currentFont().bold(), c.bold);
        EXPECT_EQ(dialog.currentFont().italic(), c.italic);
        KeepStyleAcrossFamilies(&dialog);
        ASSERT_TRUE(PickFamily(dialog, mono));
        const QFont chosen = dialog.currentFont();
        EXPECT_EQ(chosen.family(), mono);
        EXPECT_EQ(chosen.italic(), c.italic) << c.bold << c.italic;
        EXPECT_EQ(chosen.bold(), c.bold) << c.bold << c.italic;
    }
}

TEST(FontDialog, TheSampleShowsTheChosenColour) {
    QFontDialog dialog;
    dialog.setOptions(QFontDialog::DontUseNativeDialog);
    QLineEdit* sample = nullptr;
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        // The sample is the line edit inside a group box; if more than one box holds one, the last
        // wins.
        if (!box->findChildren<QLineEdit*>().isEmpty()) sample = box->findChildren<QLineEdit*>().first();
    }
    ASSERT_NE(sample, nullptr);
    ShowColorInSample(&dialog, QColor(0x12, 0x80, 0x40));
    EXPECT_EQ(sample->palette().color(QPalette::Text), QColor(0x12, 0x80, 0x40));
    // An invalid colour returns the sample to the dialog's own text colour.
    ShowColorInSample(&dialog, QColor());
    EXPECT_EQ(sample->palette().color(QPalette::Text), dialog.palette().color(QPalette::Text));
}
