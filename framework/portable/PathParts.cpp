/*
 * Splits paths only at the last backslash, as plain text; a forward slash never counts as a
 * separator.
 */
#include "framework/portable/PathParts.h"

std::wstring FolderPart(std::wstring_view path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, slash + 1));
}

std::wstring ParentPart(std::wstring_view path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, slash));
}

std::wstring NamePart(std::wstring_view path)
{
    const size_t slash = path.find_last_of(L'\\');
    return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

// Stops at length 3, so "C:\" keeps its backslash while "C:\a\" becomes "C:\a"; a shorter path
// comes back as it is.
std::wstring WithoutTrailingBackslash(std::wstring path)
{
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}
