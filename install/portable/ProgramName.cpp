#include "install/portable/ProgramName.h"

#include <algorithm>

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// Case folding of the letters a path of this program can have: Latin, Latin-1, Cyrillic.
wchar_t Fold(wchar_t c)
{
    if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - L'a' + L'A');
    if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<wchar_t>(c - 0x20);
    if (c >= 0x0430 && c <= 0x044F) return static_cast<wchar_t>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) return static_cast<wchar_t>(c - 0x50);
    return c;
}

bool SameText(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// The length of the program's name at the start of the line written as `name` (no quotes),
// or 0 when the line does not begin with it.
size_t NameLength(std::wstring_view line, std::wstring_view name)
{
    if (name.empty()) return 0;
    if (!line.empty() && line[0] == L'"') {
        // In quotes: the closing quote must follow the name at once.
        if (line.size() < name.size() + 2 || !SameText(line.substr(1, name.size()), name) ||
            line[name.size() + 1] != L'"')
            return 0;
        return name.size() + 2;
    }
    if (line.size() < name.size() || !SameText(line.substr(0, name.size()), name)) return 0;
    if (line.size() > name.size() && !IsBlank(line[name.size()])) return 0;
    return name.size();
}

// The system's own rule for the first argument (no escapes in it).
size_t FirstArgumentLength(std::wstring_view line)
{
    if (!line.empty() && line[0] == L'"') {
        size_t close = line.find(L'"', 1);
        return close == std::wstring_view::npos ? line.size() : close + 1;
    }
    size_t i = 0;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    return i;
}

}  // namespace

std::wstring ArgumentsAfterProgramName(std::wstring_view commandLine, const std::vector<std::wstring>& programNames)
{
    size_t best = 0;
    for (const std::wstring& full : programNames) {
        // The full name and each tail of it that starts after a backslash.
        for (size_t from = 0; from < full.size();) {
            best = std::max(best, NameLength(commandLine, std::wstring_view(full).substr(from)));
            size_t slash = full.find(L'\\', from);
            if (slash == std::wstring::npos) break;
            from = slash + 1;
        }
    }
    if (best == 0) best = FirstArgumentLength(commandLine);
    size_t rest = best;
    while (rest < commandLine.size() && IsBlank(commandLine[rest])) ++rest;
    return std::wstring(commandLine.substr(rest));
}
