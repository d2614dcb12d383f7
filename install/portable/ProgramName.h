#pragma once
// The program's own name at the start of a raw command line (platform-free).
#include <string>
#include <string_view>
#include <vector>

// The part of a raw command line (as GetCommandLineW gives it) after the program's own name.
//
// A launcher may write the program's path in any of these ways, and none of its parts is an
// option: in quotes; without quotes even when it has blanks (CreateProcess with the path and no
// command line passes the path as it is); or as a tail of the full path ("Install.exe",
// "sub folder\Install.exe") when it starts the program from its folder. programNames are the
// full file names the program is known by (the module's file name, its long and short forms).
// The name is recognised when the command line begins with one of them, or with a tail of one
// that starts after a backslash, case-insensitively, in quotes or not, and is followed by the end,
// a blank or a tab (or, in quotes, anything). The longest such name wins. Otherwise the system's
// own rule for the first argument applies: up to the closing quote when it begins with one, or
// else up to the first blank or tab.
//
// Leading blanks and tabs of the remainder are removed.
std::wstring ArgumentsAfterProgramName(std::wstring_view commandLine, const std::vector<std::wstring>& programNames);
