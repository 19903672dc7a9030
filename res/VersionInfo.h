#pragma once

// The program's version data: what the version message, the help command, --version and the
// package metadata show. UTF-16 literals, so QStringView and QString::fromUtf16 take them as
// they are; the header itself needs nothing but the language.
namespace VersionInfo {

inline constexpr char16_t FileVersion[] = u"1.5.0.0";
inline constexpr char16_t ProductVersion[] = u"1.5.0.0";
inline constexpr char16_t ProductName[] = u"Kelmora";
inline constexpr char16_t InternalName[] = u"Kelmora";
inline constexpr char16_t OriginalFilename[] = u"Kelmora.exe";
inline constexpr char16_t FileDescription[] = u"タイムスタンプ監視型、再読込みテキスト・ビューア";
inline constexpr char16_t Comments[] =
    u"テキストファイルのタイムスタンプを監視し、変更されると再読込するテキスト・ビューア";

// The short version that the help file name and the version message are made from: its first
// and third characters name the help text ("Kelmora15.txt").
inline constexpr char16_t VersionText[] = u"1.5";

}  // namespace VersionInfo
