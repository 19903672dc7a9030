// Reads any line as a colouring rule, the value of a RuleNN key, and checks the text form both
// ways: a line that holds a rule writes back to a line that holds the same rule, the same line
// the second time; a rule built from the input, written into a settings file the way the program
// saves one and read back from its bytes, is the same rule.
//
// Input: the line; its first bytes also build a rule (options, two colours, then the pattern as
// UTF-16 code units, so control characters and halves of surrogate pairs come up).

#include "FuzzCheck.h"

#include "ProfileFile.h"
#include "RuleText.h"
#include "Settings.h"

#include <vector>

namespace {

QString Describe(const HighlightRule& rule) {
    return RuleToText(rule) + QStringLiteral(" / ") + Units(rule.pattern);
}

RuleColour ColourFrom(std::uint8_t tone, std::uint32_t rgb) {
    switch (tone % 5) {
    case 0: return {};
    case 1: return {RuleTone::SoftRed, 0};
    case 2: return {RuleTone::SoftAmber, 0};
    case 3: return {RuleTone::Grey, 0};
    default: return ExactColour(rgb);
    }
}

// A rule spelled by the input's bytes; null when there are too few of them.
std::optional<HighlightRule> RuleFromBytes(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t Head = 9;
    if (size < Head) return std::nullopt;
    HighlightRule rule;
    rule.regex = data[0] & 1;
    rule.matchCase = data[0] & 2;
    rule.wholeWord = data[0] & 4;
    rule.wholeLine = data[0] & 8;
    rule.text = ColourFrom(data[1], std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 8 | data[4]);
    rule.background = ColourFrom(data[5], std::uint32_t(data[6]) << 16 | std::uint32_t(data[7]) << 8 | data[8]);
    for (std::size_t i = Head; i + 1 < size; i += 2) rule.pattern += QChar(char16_t(data[i] | data[i + 1] << 8));
    return rule;
}

// Through the settings file: written as WriteSettings writes rules, bytes, read as ReadSettings.
std::vector<HighlightRule> ThroughSettings(const HighlightRule& rule) {
    Settings settings;
    settings.highlightRules = {rule};
    ProfileFile written;
    WriteSettings(written, settings);
    return ReadSettings(ProfileFile::FromBytes(written.ToBytes())).highlightRules;
}

// throughSettings: also saved in a settings file and read back, the costly part of a run.
void CheckRoundTrip(const HighlightRule& rule, const char* property, bool throughSettings) {
    const QString text = RuleToText(rule);
    const std::optional<HighlightRule> read = RuleFromText(text);
    if (!read || !(*read == rule)) FuzzFailure(property, Describe(rule));
    if (RuleToText(*read) != text) FuzzFailure("a rule's line is the same when written again", Describe(rule));
    // A longer line would be cut by the settings file's value limit; the dialog refuses it.
    if (!throughSettings || text.size() > RuleTextLimit) return;
    const std::vector<HighlightRule> stored = ThroughSettings(rule);
    if (stored.size() != 1 || !(stored[0] == rule))
        FuzzFailure("a rule saved in the settings file reads back the same", Describe(rule));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString line = QString::fromUtf8(InputBytes(data, size));
    if (const std::optional<HighlightRule> rule = RuleFromText(line)) {
        Require(!rule->pattern.isEmpty(), "a rule read has a pattern");
        CheckRoundTrip(*rule, "a line read as a rule writes back to the same rule", false);
    }
    // The line as it stands in a settings file, whatever it holds: every rule read from it
    // survives a save.
    const QByteArray file = QByteArray("[Highlight]\r\nEnabled=1\r\nRule00=") + InputBytes(data, size) + "\r\n";
    for (const HighlightRule& rule : ReadSettings(ProfileFile::FromBytes(file)).highlightRules)
        CheckRoundTrip(rule, "a rule read from the settings file writes back to the same rule", false);
    if (std::optional<HighlightRule> built = RuleFromBytes(data, size); built && !built->pattern.isEmpty())
        CheckRoundTrip(*built, "a rule written then read is the same rule", true);
    return 0;
}
