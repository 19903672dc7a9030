#pragma once

#include <array>
#include <cstdint>

// UTF-8 as a small automaton over byte classes: accepts exactly the well-formed sequences of the
// Unicode standard (no overlong forms, no surrogates, nothing above U+10FFFF). The one reading
// of UTF-8 in the program: paths, the settings file and the document agree on what is valid.
namespace Utf8Grammar {

enum Utf8State : uint8_t { kAccept = 0, kReject = 8 };

constexpr uint8_t Utf8ClassOf(int b) {
    if (b < 0x80) return 0;
    if (b < 0x90) return 1;
    if (b < 0xA0) return 2;
    if (b < 0xC0) return 3;
    if (b < 0xC2) return 4;  // C0, C1: only ever overlong
    if (b < 0xE0) return 5;
    if (b == 0xE0) return 6;
    if (b == 0xED) return 8;
    if (b < 0xF0) return 7;
    if (b == 0xF0) return 9;
    if (b < 0xF4) return 10;
    if (b == 0xF4) return 11;
    return 4;  // F5..FF
}

constexpr std::array<uint8_t, 256> MakeUtf8Classes() {
    std::array<uint8_t, 256> c{};
    for (int b = 0; b < 256; ++b) c[size_t(b)] = Utf8ClassOf(b);
    return c;
}

inline constexpr std::array<uint8_t, 256> kUtf8Class = MakeUtf8Classes();

// Rows: states 0..8; columns: the twelve byte classes above.
inline constexpr uint8_t kUtf8Next[9][12] = {
    // 00-7F 80-8F 90-9F A0-BF  bad C2-DF   E0  E1-EF   ED   F0 F1-F3   F4
    {0, 8, 8, 8, 8, 1, 3, 2, 4, 6, 5, 7},  // start of a character
    {8, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8},  // one continuation byte to go
    {8, 1, 1, 1, 8, 8, 8, 8, 8, 8, 8, 8},  // two to go
    {8, 8, 8, 1, 8, 8, 8, 8, 8, 8, 8, 8},  // after E0: A0-BF
    {8, 1, 1, 8, 8, 8, 8, 8, 8, 8, 8, 8},  // after ED: 80-9F
    {8, 2, 2, 2, 8, 8, 8, 8, 8, 8, 8, 8},  // three to go
    {8, 8, 2, 2, 8, 8, 8, 8, 8, 8, 8, 8},  // after F0: 90-BF
    {8, 2, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},  // after F4: 80-8F
    {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},  // rejected
};

inline uint8_t Utf8Step(uint8_t state, unsigned char byte) {
    return kUtf8Next[state][kUtf8Class[byte]];
}

// Length of the well-formed sequence at p (1 to 4), or 0 when the bytes there (at most left of
// them) do not start one.
inline int Utf8SequenceLength(const unsigned char* p, long long left) {
    uint8_t state = kAccept;
    for (int i = 0; i < 4 && i < left; ++i) {
        state = Utf8Step(state, p[i]);
        if (state == kAccept) return i + 1;
        if (state == kReject) return 0;
    }
    return 0;
}

}  // namespace Utf8Grammar
