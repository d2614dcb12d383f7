#pragma once
// Names and paths of a shell link, worked out before the link is written (platform-free).
#include <cstdint>
#include <string>
#include <string_view>

// Where a shortcut goes: the current user's shell folders, or a folder the caller names.
enum TLinkLocation : std::uint8_t {
    llDesktop = 0,
    llQuickLaunch = 1,
    llSendTo = 2,
    llStartMenu = 3,
    llNamedFolder = 4,   // the subfolder argument is the folder itself
};

// The folder part of a path, with its trailing backslash ("C:\\A\\b.exe" gives "C:\\A\\");
// empty when the path has no folder part.
std::wstring FolderOfPath(std::wstring_view path);

// The file name of the link: the link name, or the target when the name is empty; its extension
// (the text after the last dot of the file name) replaced by ".lnk", or ".lnk" appended when it
// has none; only the file-name part kept.
std::wstring LinkFileName(std::wstring_view target, std::wstring_view linkName);

// Full path of the link file: folder + "\\" + subfolder + "\\" + file name when a subfolder is
// given for one of the shell folders, otherwise folder + "\\" + file name.
std::wstring LinkFilePath(std::wstring_view folder, std::uint8_t location, std::wstring_view subfolder,
                          std::wstring_view fileName);
