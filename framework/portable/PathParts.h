#pragma once
// The parts of a path at its last backslash (platform-free).
#include <string>
#include <string_view>

// The folder part with its backslash: "C:\a\b.txt" gives "C:\a\"; empty where there is no backslash.
std::wstring FolderPart(std::wstring_view path);

// The folder part without its backslash: "C:\a\b.txt" gives "C:\a"; empty where there is none.
std::wstring ParentPart(std::wstring_view path);

// The name after the last backslash: "C:\a\b.txt" gives "b.txt"; the whole path where there is none.
std::wstring NamePart(std::wstring_view path);

// The path without its trailing backslashes; a drive's root keeps its own ("C:\\").
std::wstring WithoutTrailingBackslash(std::wstring path);
