/*
 * Builds a shortcut's file name and full path from plain strings. FileNameStart finds where the
 * file name begins, and both FolderOfPath and LinkFileName cut there.
 */
#include "install/portable/LinkName.h"

namespace {

// A colon counts, so "C:x.exe" gives the file name "x.exe".
bool IsPathDelimiter(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

// Index just past the last folder or drive delimiter (0 when there is none).
size_t FileNameStart(std::wstring_view path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (IsPathDelimiter(path[i - 1])) return i;
    return 0;
}

} // namespace

std::wstring FolderOfPath(std::wstring_view path)
{
    return std::wstring(path.substr(0, FileNameStart(path)));
}

std::wstring LinkFileName(std::wstring_view target, std::wstring_view linkName)
{
    std::wstring_view source = linkName.empty() ? target : linkName;
    std::wstring_view name = source.substr(FileNameStart(source));
    // The dot is searched only in the file-name part, so "C:\\A.b\\prog" gives "prog.lnk" and
    // ".cfg" gives ".lnk".
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring_view::npos) name = name.substr(0, dot);
    return std::wstring(name) + L".lnk";
}

std::wstring LinkFilePath(std::wstring_view folder, std::uint8_t location, std::wstring_view subfolder,
                          std::wstring_view fileName)
{
    std::wstring path(folder);
    path += L'\\';
    // For llNamedFolder no subfolder is inserted.
    if (!subfolder.empty() && location != llNamedFolder) {
        path += subfolder;
        path += L'\\';
    }
    path += fileName;
    return path;
}
