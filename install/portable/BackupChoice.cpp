/*
 * Turns backup subfolder paths into date keys and picks the newest one. The caller sorts the
 * folders with SortBackupFolders, and ChooseNewestBackup then takes the first entry with the
 * greatest key, so the sort order decides ties. ReleaseLevelOf derives the level from the chosen
 * folder's name.
 */
#include "install/portable/BackupChoice.h"

#include "framework/portable/Error.h"
#include "framework/portable/Format.h"
#include "framework/portable/PathParts.h"

#include <algorithm>

long long BackupDateKey(std::wstring_view path)
{
    // "...\rel_010523" has the tail "010523", which becomes the key text "230501" and the value
    // 230501. A four-character path "0105" gives "0501", which is not six digits and throws.
    std::wstring_view tail = path.size() > 6 ? path.substr(path.size() - 6) : path;
    // DDMMYY -> YYMMDD; a shorter path keeps what it has, in the same rearrangement.
    std::wstring key;
    auto part = [&](size_t from) {
        if (from < tail.size()) key += tail.substr(from, 2);
    };
    part(4);
    part(2);
    part(0);
    bool digits = key.size() == 6 &&
                  std::all_of(key.begin(), key.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    if (!digits) throw EConvertError(FormatText(L"'%s' is not a valid integer value", {key}));
    long long value = 0;
    for (wchar_t c : key) value = value * 10 + (c - L'0');
    return value;
}

void SortBackupFolders(std::vector<std::wstring>& folders, const TTextCompare& compare)
{
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const std::wstring& a, const std::wstring& b) { return compare(a, b) < 0; });
}

std::wstring ChooseNewestBackup(const std::vector<std::wstring>& sortedFolders)
{
    std::vector<long long> keys;
    keys.reserve(sortedFolders.size());
    for (const std::wstring& folder : sortedFolders) keys.push_back(BackupDateKey(folder));
    if (sortedFolders.empty()) throw EListError(L"List index out of bounds (0)");
    size_t best = 0;
    // The strict comparison keeps the earliest entry among equal keys.
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] > keys[best]) best = i;
    return sortedFolders[best];
}

std::wstring ReleaseLevelOf(std::wstring_view folderPath)
{
    const std::wstring name = NamePart(folderPath);
    // An empty name gives an empty level; otherwise the first character is dropped.
    return name.empty() ? std::wstring() : name.substr(1);
}
