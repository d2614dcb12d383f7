/*
 * Helpers for the install folder's trailing backslash, its root test, and the recorder type of a
 * button tag.
 */
#include "install/portable/PathRules.h"

std::wstring WithTrailingBackslash(const std::wstring& path)
{
    if (!path.empty() && path.back() == L'\\') return path;
    return path + L"\\";
}

// Only the length is tested, so the path must be normalised first.
bool IsRootPath(const std::wstring& normalisedPath) { return normalisedPath.size() <= 3; }

int RecorderTypeFromTag(int tag) { return tag >= 1 && tag <= 4 ? tag : -1; }
