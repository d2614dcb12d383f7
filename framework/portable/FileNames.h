#pragma once
// Names of files and folders compared as the file system compares them: letters without regard to
// their case (platform-free).
#include <string>
#include <string_view>

// The letter in upper case as the file system's case table has it, for the Latin letters (ASCII,
// Latin-1, Latin Extended-A), Greek and Cyrillic; any other character as it is.
wchar_t FoldNameCase(wchar_t c);

// The name with every letter as FoldNameCase has it: the key under which names that differ only in
// letter case are one.
std::wstring FoldedName(std::wstring_view name);

// True when both names (or paths) are the same without regard to letter case.
bool SameName(std::wstring_view a, std::wstring_view b);

// The order of two names without regard to letter case (negative, 0 or positive), as the system
// orders names that differ only in case (an environment block's names, say).
int CompareNames(std::wstring_view a, std::wstring_view b);

// True when the name ends with tail without regard to letter case (".cmd", "\\Uninstall.exe").
bool EndsWithName(std::wstring_view name, std::wstring_view tail);
