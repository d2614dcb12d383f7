#include "install/copy/InstallSpace.h"

#include <windows.h>

#include "framework/ProgramPath.h"
#include "install/steps/DatabaseDeploy.h"
#include "install/copy/FileOps.h"
#include "install/steps/Fonts.h"
#include "install/record/Registration.h"
#include "framework/portable/PathParts.h"

namespace {

// A volume as the run sees it: its root, its room for this user, its cluster.
struct TVolume {
    std::wstring Root;
    unsigned long long Free = 0;
    unsigned long long Cluster = 0;
};

// The folder itself where it exists, else its nearest existing parent (a read: nothing is made).
std::wstring NearestExistingFolder(std::wstring path)
{
    while (!path.empty()) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
        while (!path.empty() && path.back() == L'\\') path.pop_back();
        path = FolderPart(path);
        if (path.empty()) return {};
    }
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

// False when the room of the folder's volume cannot be asked.
bool VolumeOf(const std::wstring& folder, TVolume& volume)
{
    const std::wstring existing = NearestExistingFolder(folder);
    if (existing.empty()) return false;
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(existing.c_str(), &available, &total, &free)) return false;
    volume.Free = available.QuadPart;
    wchar_t root[MAX_PATH + 1] = {};
    if (::GetVolumePathNameW(existing.c_str(), root, MAX_PATH) && root[0]) volume.Root = root;
    else volume.Root = existing.substr(0, 3);
    if (volume.Root.back() != L'\\') volume.Root += L'\\';
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (::GetDiskFreeSpaceW(volume.Root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        volume.Cluster = static_cast<unsigned long long>(sectorsPerCluster) * bytesPerSector;
    if (volume.Cluster == 0 || volume.Cluster > 2 * kMebibyte) volume.Cluster = 4096;
    return true;
}

void AddTree(TSpaceTally& tally, const std::wstring& folder)
{
    ForEachTreeFileSize(folder, [&tally](unsigned long long size) { tally.AddFile(size); });
}

// Room for a small file the run writes: what it may grow to, read where it exists.
constexpr unsigned long long kSmallFile = 64 * 1024;
// The record of installed files beside the uninstaller: a line per file, well below this.
constexpr unsigned long long kRecordAllowance = 256 * 1024;

}  // namespace

TSpaceCheck CheckInstallSpace(const TInstallContext& ctx, const TInstallOptions& options)
{
    TSpaceCheck check;
    const std::wstring& dir = ctx.InstallDir;
    const std::wstring& src = ctx.SourceDir;

    // The install folder's volume.
    TVolume install;
    if (VolumeOf(dir, install)) {
        TSpaceTally tally(install.Cluster);
        for (unsigned long long size : DatabaseAndRuntimeFileSizes(ctx)) tally.AddFile(size);
        if (options.InstallDriver) AddTree(tally, src + L"FTDIDriverInstall");
        AddTree(tally, src + L"backup");
        AddTree(tally, src + L"Updater");
        tally.AddFile(FileSizeOf(src + L"Updater\\ReleaseInfo"));   // copied once more as the release level
        // The run's own files and folders: "regtype.dta", the settings (rewritten whole, so once
        // more their size), "lastnum.dta", the brand's "btooth.ini"; "Settings", "DTAfb", "intl", "udf".
        tally.AddFile(1);
        tally.AddFile(FileSizeOf(dir + L"Settings\\holter.ini") + kSmallFile);
        tally.AddFile(kSmallFile);
        if (options.Brand) tally.AddFile(FileSizeOf(dir + L"btooth.ini") + kSmallFile);
        for (int folder = 0; folder < 4; ++folder) tally.AddFile(0);
        AddToVolume(check.Volumes, install.Root, tally.Bytes(), install.Free);
    }

    // The fonts, in the Windows folder.
    const std::wstring fonts = GetWindowsDir() + L"fonts\\";
    TVolume system;
    if (VolumeOf(fonts, system)) {
        TSpaceTally tally(system.Cluster);
        const unsigned long long fontBytes = FontBytesToInstall(ctx, fonts);
        if (fontBytes) tally.AddFile(fontBytes);
        AddToVolume(check.Volumes, system.Root, tally.Bytes(), system.Free);
    }

    // The uninstaller (this program) and its record, in the complex's own folder under Program
    // Files (or the user's application data).
    const std::wstring uninstallerFolder =
        UninstallerFolder(CanRegisterForMachine() ? TRegistrationRoot::Machine : TRegistrationRoot::User);
    TVolume programs;
    if (!uninstallerFolder.empty() && VolumeOf(uninstallerFolder, programs)) {
        TSpaceTally tally(programs.Cluster);
        tally.AddFile(FileSizeOf(ProgramPath()));
        tally.AddFile(kRecordAllowance);
        AddToVolume(check.Volumes, programs.Root, tally.Bytes(), programs.Free);
    }

    check.Short = FirstShortVolume(check.Volumes);
    return check;
}
