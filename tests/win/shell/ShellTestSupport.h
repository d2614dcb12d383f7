#pragma once
// Helpers of the shell tests: a temporary folder inside the Wine prefix and a registry value that
// is put back as it was when the test ends.
#include <windows.h>

#include <string>
#include <vector>

// A new empty folder under the user's temporary folder, deleted with its content at the end.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::wstring& Path() const { return FPath; }          // with a trailing backslash
    std::wstring Sub(const std::wstring& name) const;           // creates Path() + name
private:
    std::wstring FPath;
};

// Remembers one registry value (or its absence, and which keys of its path were missing) and
// restores that state when it goes.
class TRegValueGuard {
public:
    TRegValueGuard(HKEY root, std::wstring subkey, std::wstring name);
    ~TRegValueGuard();
    TRegValueGuard(const TRegValueGuard&) = delete;
    TRegValueGuard& operator=(const TRegValueGuard&) = delete;

    void SetString(const std::wstring& value) const;
    void Delete() const;
private:
    HKEY FRoot;
    std::wstring FSubkey, FName;
    bool FExisted = false;
    DWORD FType = 0;
    std::vector<BYTE> FData;
    std::vector<std::wstring> FCreatedKeys;   // keys this guard created, outermost first
};

// Reading back.
bool PathExists(const std::wstring& path);
std::vector<std::wstring> FilesIn(const std::wstring& folder);       // names, no folders
std::vector<BYTE> FileBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool ReadRegString(HKEY root, const std::wstring& subkey, const std::wstring& name, std::wstring& value);
bool ReadRegDword(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD& value);
