#pragma once
// Choice of the newest backup subfolder and the release level it gives (platform-free).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Compares two texts: negative, zero or positive. The program passes the system's locale-aware,
// case-insensitive comparison; tests pass their own.
using TTextCompare = std::function<int(const std::wstring&, const std::wstring&)>;

// The date key of a backup subfolder: the last six characters of its path, written DDMMYY,
// rearranged as YYMMDD and read as a decimal number. Raises EConvertError
// "'%s' is not a valid integer value" (the rearranged characters) when they are not six digits.
long long BackupDateKey(std::wstring_view path);

// Sorts the list in ascending order of the comparison; entries that compare equal keep their order.
void SortBackupFolders(std::vector<std::wstring>& folders, const TTextCompare& compare);

// The newest entry of a sorted list: the first one with the greatest date key. Every key is
// computed before the choice, so one bad name fails the choice whichever entry would win.
// Raises EConvertError as BackupDateKey does, and EListError "List index out of bounds (0)"
// for an empty list.
std::wstring ChooseNewestBackup(const std::vector<std::wstring>& sortedFolders);

// The release level of a backup subfolder: its own name (the last part of the path) without
// its first character. "X:\\Holter\\backup\\rel_010523" gives "el_010523".
std::wstring ReleaseLevelOf(std::wstring_view folderPath);
