#pragma once
// Helpers of the shared-unit tests: a scratch folder per test and raw file access.
#include <windows.h>

#include <string>
#include <vector>

// A fresh folder under the temporary folder, removed with its content when the object goes.
class TScratchFolder {
public:
    TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    ~TScratchFolder();
    // The folder with a trailing "\".
    const std::wstring& Path() const { return FPath; }

private:
    std::wstring FPath;
};

std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
// The text in the system's ANSI code page.
std::string Ansi(const std::wstring& text);
// Lines of an ANSI file with CR LF endings (the last line ending included).
std::vector<std::string> AnsiLines(const std::wstring& path);
