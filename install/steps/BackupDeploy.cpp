#include "install/steps/BackupDeploy.h"

#include "framework/portable/Error.h"
#include "install/copy/FileOps.h"
#include "install/copy/TreeCopy.h"
#include "install/steps/Launch.h"
#include "install/steps/ReleaseInfo.h"
#include "install/copy/TreesAhead.h"
#include "install/portable/BackupChoice.h"
#include "framework/portable/PathParts.h"

#include <windows.h>

#include <functional>
#include <vector>

int CompareTextLocale(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), int(a.size()), b.c_str(),
                            int(b.size())) - CSTR_EQUAL;
}

void ListBackupFolders(const std::wstring& folder, std::vector<std::wstring>& list)
{
    ForEachSubfolder(folder, [&](const std::wstring& name) {
        if (name != L"WithOutAnswer") list.push_back(folder + name);
    });
}

namespace {

// The medium's release information copied through a flushed temporary, reported as the trees'
// last file; a file that cannot be copied is left to the update of the level, which then reports
// what it finds. False where the copy was stopped.
bool CopyReleaseInfo(const std::wstring& source, const std::wstring& destination, const TCopyHooks& hooks,
                     const std::function<void(const std::wstring&, const std::wstring&)>& notCopied)
{
    bool stopped = false;
    TCopyHooks release = hooks;
    if (hooks.Chunk) {
        if (hooks.File) hooks.File(L"ReleaseInfo");
        release.Chunk = [&hooks, &stopped](unsigned long long bytes) { return !(stopped = !hooks.Chunk(bytes)); };
    }
    SetReadOnlyAttribute(destination, false);
    std::wstring failure;
    release.Failure = &failure;
    try {
        if (!CopyFileThroughTemporary(source, destination, release) && !stopped) notCopied(destination, failure);
    } catch (const EError& error) {
        notCopied(destination, error.Message());
    }
    return !stopped;
}

}  // namespace

bool PrepareBackupAndUpdater(const TInstallContext& ctx, TBackupOutcome& outcome, TTreesAhead* ahead)
{
    // A file that cannot be copied does not stop the block; the run names it at its end.
    auto notCopied = [&outcome](const std::wstring& destination, const std::wstring& reason) {
        outcome.NotCopied.push_back(destination + L" (" + reason + L")");
    };
    const std::wstring& dest = ctx.InstallDir;
    std::wstring installFolder = dest;
    if (!installFolder.empty() && installFolder.back() == L'\\') installFolder.pop_back();

    // With a progress, the chunks are reported; a stop answered there ends the copy and the run.
    std::wstring file;
    TCopyHooks hooks;
    if (ctx.Progress) {
        hooks.File = [&file](const std::wstring& name) { file = name; };
        hooks.Chunk = [&ctx, &file](unsigned long long bytes) { return ctx.Progress->Copied(bytes, file); };
    }
    hooks.NotCopied = [&notCopied](const std::wstring& destination, unsigned long code) {
        notCopied(destination, SystemErrorText(code));
    };
    // The release information is a record: a copy in place could be left empty by a power cut
    // (its name on the disk before its data). It is left out of the tree copy and copied through
    // a flushed temporary, so that the installed file is always whole: the old one, the medium's,
    // or (after the update below) the new one.
    const std::wstring releaseSource = ctx.SourceDir + L"Updater\\ReleaseInfo";
    if (ahead && ahead->TakeOver()) {
        // The trees went ahead (install/copy/TreesAhead.h): their step waits for the rest.
        if (!ahead->Finish(hooks)) return false;
    } else {
        EnsureFolder(dest + L"backup\\");
        if (!CopyFolderTree(ctx.SourceDir + L"backup", dest + L"backup", hooks)) return false;
        hooks.Skip = [&releaseSource](const std::wstring& source) { return source == releaseSource; };
        if (!CopyFolderTree(ctx.SourceDir + L"Updater", installFolder, hooks)) return false;
        hooks.Skip = nullptr;
    }
    if (FileExists(releaseSource) && !CopyReleaseInfo(releaseSource, dest + L"ReleaseInfo", hooks, notCopied))
        return false;
    // The tree copy keeps the medium's attributes; both files are rewritten later.
    SetReadOnlyAttribute(dest + L"ReleaseInfo", false);
    SetReadOnlyAttribute(dest + L"Updater.exe.cfg", false);

    // The newest among the subfolders this run copied from the medium: a subfolder that is only in
    // the install folder (left by an earlier installation, or put there by anyone who may change
    // the folder) is never chosen, so its script never runs with the run's rights.
    std::vector<std::wstring> folders;
    ListBackupFolders(ctx.SourceDir + L"backup\\", folders);
    SortBackupFolders(folders, CompareTextLocale);
    outcome.Chosen = dest + L"backup\\" + NamePart(ChooseNewestBackup(folders));
    return true;
}

void FinishBackupAndUpdater(const TInstallContext& ctx, const TBackupOutcome& outcome)
{
    RunBackupScript(ctx, outcome.Chosen);
    UpdateReleaseInfo(ctx.InstallDir, ReleaseLevelOf(outcome.Chosen));
}
