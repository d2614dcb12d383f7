#pragma once
// Files and folders for the tests of the installation blocks: a private temporary folder that is
// removed afterwards, small file helpers and the path of the launch probe program.
#include <windows.h>

#include <string>

namespace installtest {

// A fresh folder under the temporary folder; Path ends with "\\". The name may carry a blank
// and Cyrillic letters. Removed with everything in it (read-only files included) at the end.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& name = L"blocks");
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::wstring& Path() const { return FPath; }

private:
    std::wstring FPath;
};

void RemoveTree(const std::wstring& folder);          // folder without trailing "\\"
void MakeFolders(const std::wstring& folder);         // with every missing parent
void WriteBytes(const std::wstring& path, const std::string& bytes);   // makes the parents too
std::string ReadBytes(const std::wstring& path);      // empty when missing
bool Exists(const std::wstring& path);
DWORD Attributes(const std::wstring& path);
std::wstring Utf16(const std::string& utf8);
std::string Utf8(const std::wstring& text);

// The folder of the running test program, ending with "\\".
std::wstring ProgramFolder();
// The probe program that records how it was started (tools/drivers/launchprobe), beside the tests.
std::wstring ProbeProgram();

// Restores the process's current folder when the test ends.
class CurrentFolderGuard {
public:
    CurrentFolderGuard();
    ~CurrentFolderGuard();

private:
    std::wstring FSaved;
};

}  // namespace installtest
