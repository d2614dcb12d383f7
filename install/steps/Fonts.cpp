#include "install/steps/Fonts.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <vector>

#include "framework/KnownFolder.h"
#include "framework/Handles.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"
#include "install/copy/FileOps.h"
#include "install/portable/FontNameTable.h"

namespace {

// How long one window may take to answer the font-change announcement.
constexpr UINT kFontChangeTimeoutMs = 5000;

// Font files larger than this are not read for their name.
constexpr LONGLONG kMaxFontFileSize = 256LL * 1024 * 1024;

std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > kMaxFontFileSize) return {};
    std::vector<std::uint8_t> data(size_t(size.QuadPart));
    size_t done = 0;
    while (done < data.size()) {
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
    if (rc == ERROR_SUCCESS)
        rc = ::RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(fileName.c_str()),
                              DWORD((fileName.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) throw EError(FormatText(L"Failed to set data for '%s'", {valueName}));
    ::RegFlushKey(key.Get());
}

// WM_FONTCHANGE to every top-level window. Each window that answers is waited for; a window that
// hangs is passed over at once, and none holds the run longer than the time limit.
void BroadcastFontChange()
{
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, kFontChangeTimeoutMs,
                          &result);
}

// Lets every top-level window know that the font list changed. The resources are added only for
// the announcement; the fonts stay installed through their files and registry values. One
// announcement covers every font a step installed (each broadcast waits for every window on the
// desktop), and none is made where no font could be added: nothing changed then.
// The window answers between the fonts (the system reads each font's file to add it).
void AnnounceFonts(const std::vector<std::wstring>& paths, const std::function<void()>& waiting = nullptr)
{
    std::vector<std::wstring> added;
    for (const std::wstring& path : paths) {
        if (::AddFontResourceW(path.c_str()) > 0) added.push_back(path);
        if (waiting) waiting();
    }
    if (added.empty()) return;
    BroadcastFontChange();
    for (const std::wstring& path : added) ::RemoveFontResourceW(path.c_str());
    BroadcastFontChange();
}

} // namespace

std::wstring GetWindowsDir()
{
    wchar_t buffer[MAX_PATH];
    UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH);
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

bool PerUserFontsSupported()
{
    // The system's own version, as the kernel reports it whatever the manifest says.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto getVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(::GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
    if (!getVersion) return false;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (getVersion(&info) != 0) return false;
    if (info.dwMajorVersion != 10) return info.dwMajorVersion > 10;
    return info.dwMinorVersion > 0 || info.dwBuildNumber >= 17763;
}

std::wstring UserFontsDir()
{
    const std::wstring folder = KnownFolderPath(FOLDERID_LocalAppData);
    return folder.empty() ? std::wstring() : folder + L"Microsoft\\Windows\\Fonts\\";
}

namespace {

void WriteUserFontValue(const std::wstring& valueName, const std::wstring& fullPath)
{
    RegKey key;
    LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, kFontsRegistryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                key.Put(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = ::RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(fullPath.c_str()),
                              DWORD((fullPath.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) throw EError(FormatText(L"Failed to set data for '%s'", {valueName}));
}

}  // namespace

namespace {

// InstallFont without the announcement; the path of the installed file, or empty where the font
// counted as installed already.
std::wstring InstallFontFile(const TInstallContext& ctx, const std::wstring& fileName, const std::wstring& sourceDir,
                             const std::wstring& targetDir)
{
    const std::wstring target = targetDir + fileName;
    if (FileExists(target)) return {};   // the file name alone decides
    // A font installed for this user earlier counts as installed too.
    const bool perUser = PerUserFontsSupported();
    const std::wstring userDir = perUser ? UserFontsDir() : std::wstring();
    if (!userDir.empty() && FileExists(userDir + fileName)) return {};

    // The name is read from the copy just made (the same bytes, from the disk): from a CD the
    // font is then read once; where the copy's transfer failed, from the source as before.
    const std::wstring source = sourceDir + fileName;
    std::wstring name;
    TCopyHooks hooks;
    if (ctx.Progress) hooks.Chunk = [&ctx, &fileName](unsigned long long bytes) { return ctx.Progress->Copied(bytes, fileName); };
    std::wstring installed = target;
    try {
        const bool copied = CopyFileWithDate(source, target, hooks);
        name = GetFontNameFromFile(copied ? target : source);
        WriteFontValue(name + L" (TrueType)", fileName);
    } catch (const EError&) {
        // Without administrator rights the system's fonts folder and the machine's font list are
        // closed; where Windows has fonts of the user's own, the font is installed for this user.
        if (userDir.empty()) throw;
        if (FileExists(target)) ::DeleteFileW(target.c_str());
        ForceFolders(userDir.substr(0, userDir.size() - 1));
        installed = userDir + fileName;
        const bool copied = CopyFileWithDate(source, installed, hooks);
        name = GetFontNameFromFile(copied ? installed : source);
        WriteUserFontValue(name + L" (TrueType)", installed);
    }
    LogLine(ctx, L"Шрифт <" + name + L"> уcтановлен");
    return installed;
}

}  // namespace

void InstallFont(const TInstallContext& ctx, const std::wstring& fileName, const std::wstring& sourceDir,
                 const std::wstring& targetDir)
{
    const std::wstring installed = InstallFontFile(ctx, fileName, sourceDir, targetDir);
    if (!installed.empty()) AnnounceFonts({installed});
}

void InstallFonts(const TInstallContext& ctx, const std::wstring& targetDir)
{
    const std::wstring sourceDir = ctx.SourceDir + L"fonts\\";
    // The fonts installed before an error are announced too.
    std::vector<std::wstring> installed;
    struct TAnnounce {
        std::vector<std::wstring>& Paths;
        TStepProgress* Progress;
        ~TAnnounce()
        {
            try {
                std::function<void()> waiting;
                if (Progress) waiting = [this] { Progress->Waiting(); };
                AnnounceFonts(Paths, waiting);
            } catch (...) {
            }
        }
    } announce{installed, ctx.Progress};
    for (const wchar_t* file : kFontFiles) {
        std::wstring path = InstallFontFile(ctx, file, sourceDir, targetDir);
        if (!path.empty()) installed.push_back(std::move(path));
    }
}

void InstallFonts(const TInstallContext& ctx)
{
    InstallFonts(ctx, GetWindowsDir() + L"fonts\\");
}

unsigned long long FontBytesToInstall(const TInstallContext& ctx, const std::wstring& targetDir)
{
    const std::wstring userDir = PerUserFontsSupported() ? UserFontsDir() : std::wstring();
    unsigned long long total = 0;
    for (const wchar_t* file : kFontFiles)
        if (!FileExists(targetDir + file) && (userDir.empty() || !FileExists(userDir + file)))
            total += FileSizeOf(ctx.SourceDir + L"fonts\\" + file);
    return total;
}
