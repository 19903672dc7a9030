#pragma once

#include "Utf8Grammar.h"

#include <array>
#include <cstdint>

// The byte grammars the scanner, the decoder and the piece walker share, so that all three agree
// on where every character starts and how many UTF-16 code units it becomes.

namespace TextGrammar {

// UTF-8 is the platform's one reading of it.
using namespace Utf8Grammar;

// Shift_JIS with the Windows extensions, as the ICU converter reads it: a lead byte followed by a
// trail byte is one character; a lead byte followed by anything else is a character on its own
// and the next byte starts the next one; every other byte is one character. Every character is
// one UTF-16 code unit. CR and LF are never trail bytes, so they always end a line.
constexpr std::array<bool, 256> MakeCp932Leads() {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return t;
}
constexpr std::array<bool, 256> MakeCp932Trails() {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    return t;
}

inline constexpr std::array<bool, 256> kCp932Lead = MakeCp932Leads();
inline constexpr std::array<bool, 256> kCp932Trail = MakeCp932Trails();

}  // namespace TextGrammar
