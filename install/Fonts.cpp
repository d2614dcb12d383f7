/*
 * Installs the medium's fonts. For each listed file not yet in the target folder, it reads the
 * source file for its font name and copies the file with its date. It then writes a "(TrueType)"
 * value under the machine's fonts key, tells all windows the font list changed, and logs the font.
 * The name comes from ReadFontDescription over the whole file, or over no bytes when the file
 * cannot be read.
 */
#include "install/Fonts.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"
#include "install/FileOps.h"
#include "install/portable/FontNameTable.h"

namespace {

// Font files larger than this are not read for their name.
constexpr LONGLONG kMaxFontFileSize = 256LL * 1024 * 1024;

std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    LARGE_INTEGER size{};
    // An unopenable, empty or oversized file, or a failed size query, all give an empty vector.
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > kMaxFontFileSize) return {};
    std::vector<std::uint8_t> data(size_t(size.QuadPart));
    size_t done = 0;
    while (done < data.size()) {
        // Each read asks for at most 1 MiB, so the count fits a DWORD. A read of zero bytes ends
        // with an empty vector, so a file that shrank cannot loop forever.
        DWORD chunk = DWORD(std::min<size_t>(data.size() - done, 1u << 20)), got = 0;
        if (!::ReadFile(file.Get(), data.data() + done, chunk, &got, nullptr) || got == 0) return {};
        done += got;
    }
    return data;
}

void WriteFontValue(const std::wstring& valueName, const std::wstring& fileName)
{
    RegKey key;
    LONG rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsRegistryKey, 0, KEY_ALL_ACCESS, key.Put());
    // The length counts the terminating null. For example, "a.ttf" gives (5 + 1) * 2 = 12 bytes
    // where wchar_t is 2 bytes.
    if (rc == ERROR_SUCCESS)
        rc = ::RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(fileName.c_str()),
                              DWORD((fileName.size() + 1) * sizeof(wchar_t)));
    // A failure to open the key or to set the value throws, naming the value.
    if (rc != ERROR_SUCCESS) throw EError(FormatText(L"Failed to set data for '%s'", {valueName}));
    ::RegFlushKey(key.Get());
}

// Lets every top-level window know that the font list changed. The resource is added only for
// the announcement; the font stays installed through its file and its registry value.
void AnnounceFont(const std::wstring& path)
{
    ::AddFontResourceW(path.c_str());
    ::SendMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    ::RemoveFontResourceW(path.c_str());
    ::SendMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

} // namespace

std::wstring GetWindowsDir()
{
    wchar_t buffer[MAX_PATH];
    UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH);
    // Zero means failure, and a length of MAX_PATH or more means the buffer was too small. Both
    // give an empty string.
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring folder(buffer, length);
    if (folder.back() != L'\\') folder += L'\\';
    return folder;
}

std::wstring GetFontNameFromFile(const std::wstring& path)
{
    std::vector<std::uint8_t> data = ReadWholeFile(path);
    return ReadFontDescription(data.data(), data.size());
}

void InstallFont(const TInstallContext& ctx, const std::wstring& fileName, const std::wstring& sourceDir,
                 const std::wstring& targetDir)
{
    const std::wstring target = targetDir + fileName;
    // Only the target's file name is checked. A file already there skips the copy, the registry
    // value, the announcement and the log line.
    if (FileExists(target)) return;   // the file name alone decides

    const std::wstring name = GetFontNameFromFile(sourceDir + fileName);
    CopyFileWithDate(sourceDir + fileName, target);
    WriteFontValue(name + L" (TrueType)", fileName);
    AnnounceFont(target);
    if (ctx.Log) ctx.Log->Add(L"Шрифт <" + name + L"> уcтановлен");
}

void InstallFonts(const TInstallContext& ctx, const std::wstring& targetDir)
{
    const std::wstring sourceDir = ctx.SourceDir + L"fonts\\";
    for (const wchar_t* file : kFontFiles) InstallFont(ctx, file, sourceDir, targetDir);
}

void InstallFonts(const TInstallContext& ctx)
{
    // The Windows folder ends with a backslash, so "fonts\\" appends directly.
    InstallFonts(ctx, GetWindowsDir() + L"fonts\\");
}
