#pragma once
// Small text helpers shared by every layer (platform-free).
#include <string>
#include <string_view>

// Replaces each "%s" of the pattern with the next argument, in order; "%d" takes a number.
std::wstring FormatText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args);

// Text with every character of code 32 or below removed from both ends.
std::wstring TrimControl(std::wstring_view text);

// Decimal text of a signed integer.
std::wstring IntToText(long long value);
