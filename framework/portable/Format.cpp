/*
 * Plain text helpers that work on UTF-16 code units with no locale involved.
 */
#include "framework/portable/Format.h"

std::wstring FormatText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args)
{
    std::wstring out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // "%d" is filled exactly like "%s", from the next text argument; once the arguments run
        // out, or where "%" ends the pattern, the characters are copied as they are.
        if (pattern[i] == L'%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == L's' || pattern[i + 1] == L'd') && next != args.end()) {
            out.append(*next++);
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

std::wstring TrimControl(std::wstring_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned>(text[last - 1]) <= 32) --last;
    return std::wstring(text.substr(first, last - first));
}

std::wstring IntToText(long long value)
{
    return std::to_wstring(value);
}
