/*
 * Paints a TextView of four log lines and reads pixels from a grab of its viewport to check
 * highlight rules. Built-in rules colour whole rows while highlighting is on, a match-only rule
 * colours just its matched characters, and the selection is painted over that colour. A last test
 * checks the soft tones of RuleColourOn against a light and a dark palette, without a view.
 */
#include "RuleColouring.h"
#include "TextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

// With wholeLine off, only the matched characters get the background; the colour is given as
// 0xRRGGBB, so 0x00FF00 is pure green.
HighlightRule MatchOnly(const char* pattern, unsigned background) {
    HighlightRule rule;
    rule.pattern = QString::fromUtf8(pattern);
    rule.wholeLine = false;
    rule.background = ExactColour(background);
    return rule;
}

class RuleColouringTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TextView>();
        view->resize(400, 200);
        view->SetScrollBars(TextView::ScrollBars::Both);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->SetDocument(TextDocument::FromBytes("INFO ready\nERROR disk full\nplain line\nDEBUG x\n"));
    }

    // The colour of the view's pixel at the top of line's row (above any glyph), x pixels from
    // the left; a negative x counts from the right edge.
    QColor At(int line, int x) {
        // The grab renders the viewport as it stands, so each call sees the rules and the
        // selection set just before it.
        const QImage image = view->viewport()->grab().toImage();
        const QRect row = view->OffsetRect(view->Document()->LineCharStart(line));
        // One pixel below the row's top; an x of -3 reads image.width() - 3.
        return image.pixelColor(x < 0 ? image.width() + x : x, row.top() + 1);
    }

    QColor Base() const { return view->palette().color(QPalette::Base); }
    QColor Tone(RuleTone tone) const {
        // The colour the view should paint for tone, given its palette and text colour.
        return RuleColourOn({tone, 0}, view->palette(), view->palette().color(QPalette::Text));
    }

    std::unique_ptr<TextView> view;
};

}  // namespace

TEST_F(RuleColouringTest, TheBuiltInRulesColourWholeRowsOnlyWhileOn) {
    view->SetHighlightRules(BuiltInRules());
    // Far right of each row, past its text: the line background or the view's own.
    EXPECT_EQ(At(0, -3), Base());
    // Only "ERROR disk full" is expected to be coloured by the built-in rules.
    EXPECT_EQ(At(1, -3), Tone(RuleTone::SoftRed));
    EXPECT_EQ(At(2, -3), Base());
    view->SetHighlightEnabled(false);
    EXPECT_EQ(At(1, -3), Base());
}

TEST_F(RuleColouringTest, MatchesAreColouredAndTheSelectionLiesOverThem) {
    view->SetHighlightRules({MatchOnly("disk", 0x00FF00)});
    // "ERROR " is 6 characters long, so this is the cell of the "d" of "disk"; one pixel in lies
    // inside it.
    const QRect d = view->OffsetRect(view->Document()->LineCharStart(1) + 6);
    EXPECT_EQ(At(1, d.x() + 1), QColor(0, 255, 0));
    EXPECT_EQ(At(1, -3), Base());
    view->SetCaret(view->Document()->LineCharStart(1));
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
    // Shift+End from the line's start selects the whole line, so the highlight colour replaces the
    // green.
    EXPECT_EQ(At(1, d.x() + 1), view->palette().brush(QPalette::Highlight).color());
}

TEST_F(RuleColouringTest, SoftTonesFollowThePalette) {
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    for (RuleTone tone : {RuleTone::SoftRed, RuleTone::SoftAmber}) {
        // On white with black text each soft tone stays light, above 0.7; on a dark base with
        // white text it stays dark, below 0.4; and in both it keeps a hue, with saturation above
        // 0.1.
        const QColor onLight = RuleColourOn({tone, 0}, light, Qt::black);
        const QColor onDark = RuleColourOn({tone, 0}, dark, Qt::white);
        EXPECT_GT(onLight.lightnessF(), 0.7);
        EXPECT_LT(onDark.lightnessF(), 0.4);
        EXPECT_GT(onLight.hsvSaturationF(), 0.1);
        EXPECT_GT(onDark.hsvSaturationF(), 0.1);
    }
    // Grey sits between 60 and 200 of 255 in lightness, neither near white nor near black.
    const QColor grey = RuleColourOn({RuleTone::Grey, 0}, light, Qt::black);
    EXPECT_GT(grey.lightness(), 60);
    EXPECT_LT(grey.lightness(), 200);
}
