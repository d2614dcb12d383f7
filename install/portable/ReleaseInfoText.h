#pragma once
// What the release information file may hold before the XML services are given it
// (platform-free). The file is a few lines; anything far beyond that is refused unparsed.
#include <cstddef>
#include <string>
#include <string_view>

// The largest release information file that is read at all.
constexpr std::size_t kMaxReleaseInfoBytes = 1024 * 1024;
// The deepest element nesting that is accepted (the file itself has two levels).
constexpr std::size_t kMaxReleaseInfoDepth = 64;

// Empty when the bytes may be parsed; otherwise why not: larger than kMaxReleaseInfoBytes, a
// document type declaration (entities that expand or name other files come only with one), or
// elements nested deeper than kMaxReleaseInfoDepth. Markup is looked for in the bytes with every
// zero byte left out, so a file in UTF-16 or UTF-32 is checked like one in UTF-8.
std::wstring ReleaseInfoRefusal(std::string_view bytes);
