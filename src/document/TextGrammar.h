#pragma once

#include "Utf8Grammar.h"

#include <array>
#include <cstdint>

// The byte grammars the scanner, the decoder and the piece walker share, so that all three agree
// on where every character starts and how many UTF-16 code units it becomes.

namespace TextGrammar {

// UTF-8 is the platform's one reading of it.
using namespace Utf8Grammar;

// One character of UTF-8 read with its invalid bytes, at p with available bytes at hand (at least
// one): a well-formed sequence, or else the maximal subpart of an ill-formed one, the longest
// start of a well-formed sequence there and at least one byte, which is shown as one U+FFFD (the
// Unicode standard's recommended practice, and what Python's errors="replace" does). A maximal
// subpart holds no byte but continuation bytes after its first, so every byte that is not one
// (ASCII, CR and LF among them) begins a character. length 0 when the bytes at hand are the
// start of a sequence that the bytes after them may finish.
struct Utf8Char {
    int length;
    bool valid;
};

inline Utf8Char ReadUtf8Char(const unsigned char* p, long long available) {
    uint8_t state = Utf8Step(kAccept, p[0]);
    if (state == kReject) return {1, false};
    int length = 1;
    while (state != kAccept) {
        if (length == available) return {0, false};
        state = Utf8Step(state, p[length]);
        if (state == kReject) return {length, false};
        ++length;
    }
    return {length, true};
}

// UTF-16 code units of that character: two for a sequence of four bytes, else one.
inline int Utf8CharUnits(Utf8Char c) {
    return c.valid && c.length == 4 ? 2 : 1;
}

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

// EUC-JP: A1-FE A1-FE is a JIS X 0208 character, 8E A1-FE a half-width katakana (or, from E0 on,
// one of the converter's vendor characters), 8F A1-FE A1-FE a JIS X 0212 character; a lead byte not followed by what it needs is a character on its own and
// the next byte starts the next one; every other byte is one character. Every character is one
// UTF-16 code unit. CR and LF are never part of a longer character.
constexpr bool IsEucByte(unsigned char b) {
    return b >= 0xA1 && b != 0xFF;
}

// Bytes of the EUC-JP character at p, of which available bytes are at hand (at least one); 0 when
// the character needs bytes beyond them.
inline int EucJpLength(const unsigned char* p, long long available) {
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    if (IsEucByte(b)) {
        if (available < 2) return 0;
        return IsEucByte(p[1]) ? 2 : 1;
    }
    if (b == 0x8E) {
        if (available < 2) return 0;
        return IsEucByte(p[1]) ? 2 : 1;
    }
    if (b == 0x8F) {
        if (available < 2) return 0;
        if (!IsEucByte(p[1])) return 1;
        if (available < 3) return 0;
        return IsEucByte(p[2]) ? 3 : 1;
    }
    return 1;
}

// ISO-2022-JP (RFC 1468, with the half-width katakana and JIS X 0212 sets of its later forms):
// escape sequences designate the set the next bytes are in and are no character themselves; in a
// two-byte set a pair of 21-7E bytes is one character; any other byte is one character on its
// own; CR and LF end the line and the next one starts in ASCII. Every character is one UTF-16
// code unit.
enum Iso2022Set : uint8_t { kAscii = 0, kRoman, kKana, kJis0208, kJis0212 };

constexpr bool IsDoubleByteSet(uint8_t set) {
    return set == kJis0208 || set == kJis0212;
}

constexpr bool IsIso2022Byte(unsigned char b) {
    return b >= 0x21 && b <= 0x7E;
}

// The escape sequence at p (p[0] is ESC), of which available bytes are at hand: its length with
// the set it designates in *set, 0 when more bytes are needed to tell, -1 when it designates
// nothing known (the ESC is then a character on its own).
inline int Iso2022Escape(const unsigned char* p, long long available, uint8_t* set) {
    if (available < 2) return 0;
    if (p[1] == '(') {
        if (available < 3) return 0;
        switch (p[2]) {
        case 'B': *set = kAscii; return 3;
        case 'J': *set = kRoman; return 3;
        case 'I': *set = kKana; return 3;
        default: return -1;
        }
    }
    if (p[1] == '$') {
        if (available < 3) return 0;
        if (p[2] == '@' || p[2] == 'B') {
            *set = kJis0208;
            return 3;
        }
        if (p[2] != '(') return -1;
        if (available < 4) return 0;
        if (p[3] == 'D') {
            *set = kJis0212;
            return 4;
        }
        if (p[3] == 'B' || p[3] == '@') {
            *set = kJis0208;
            return 4;
        }
        return -1;
    }
    return -1;
}

// One step of ISO-2022-JP at p (not a CR or LF) in set, of which available bytes are at hand:
// length 0 when more bytes are needed to tell.
struct Iso2022Char {
    int length;
    int units;    // 0 for an escape sequence
    uint8_t set;  // the set in force after it
};

inline Iso2022Char Iso2022Next(uint8_t set, const unsigned char* p, long long available) {
    const unsigned char b = p[0];
    if (b == 0x1B) {
        uint8_t next = set;
        const int n = Iso2022Escape(p, available, &next);
        if (n == 0) return {0, 0, set};
        if (n > 0) return {n, 0, next};
        return {1, 1, set};
    }
    if (IsDoubleByteSet(set) && IsIso2022Byte(b)) {
        if (available < 2) return {0, 0, set};
        return {IsIso2022Byte(p[1]) ? 2 : 1, 1, set};
    }
    return {1, 1, set};
}

}  // namespace TextGrammar
