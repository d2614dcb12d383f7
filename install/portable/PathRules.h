#pragma once
// Rules of the install folder and the recorder type, as the wizard and the command line take them
// (platform-free).
#include <string>

// The path with one "\\" at its end (none is added when it already ends with one).
std::wstring WithTrailingBackslash(const std::wstring& path);

// True for a path of at most 3 characters: a drive root such as "C:\\", "C:" made "C:\\", or "\\".
bool IsRootPath(const std::wstring& normalisedPath);

// The recorder type code of a picture button's tag: 1 to 4, anything else -1.
int RecorderTypeFromTag(int tag);
