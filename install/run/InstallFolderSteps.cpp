#include "install/run/InstallRun.h"

#include <windows.h>

#include "framework/DurableFile.h"
#include "framework/LinkGuard.h"
#include "framework/portable/FileNames.h"
#include "framework/portable/PathParts.h"
#include "install/copy/FileOps.h"
#include "install/copy/InstallSpace.h"
#include "install/guard/UpdateGuard.h"
#include "install/record/InstallRecord.h"

namespace {

// The text of a run ended by a link found in the install folder.
std::wstring RefusalText(const TTreeRefusal& refusal)
{
    return LinkRefusalText(refusal.Path, refusal.Why) + L" Установка остановлена: через ссылку ничего не записано.";
}

// The folders the run writes in (relative, without trailing "\\"; "" the install folder itself).
std::vector<std::wstring> FoldersWritten(const std::vector<std::wstring>& destinations)
{
    std::vector<std::wstring> folders{L""};
    for (const std::wstring& name : destinations) {
        std::wstring folder = name;
        while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
        folder = ParentPart(folder);
        bool known = false;
        for (const std::wstring& one : folders) known = known || SameName(one, folder);
        if (!known) folders.push_back(folder);
    }
    return folders;
}

}  // namespace

// Reports a link the held tree found (once), and gives the run's end for it.
TInstallEnd EndForRefusal(TRunUI& ui, TRunFindings& findings)
{
    const TTreeRefusal refusal = findings.Tree->Refusal();
    if (!findings.RefusalReported) {
        findings.RefusalReported = true;
        TRunError error;
        error.Text = RefusalText(refusal);
        error.Item = refusal.Path;
        ReportError(ui, error);
        ui.LogLine(error.Text);
    }
    findings.Message = RefusalText(refusal);
    return TInstallEnd::FolderNotCreated;
}


// Room first: what the run will write, against the free room of each volume it writes to, asked
// before anything is made (the install folder too, where the run is to make it). Too little:
// nothing is changed.
TStepResult CheckRoom(TInstallRun& run)
{
    run.Enter(TInstallStage::Folder);
    const TSpaceCheck space = CheckInstallSpace(run.Ctx, run.Options);
    if (space.Enough()) return std::nullopt;
    TRunError error;
    error.Text = space.Text();
    ReportError(run.UI, error);
    run.UI.LogLine(error.Text);
    run.Findings.Message = error.Text;
    return TInstallEnd::NoSpace;
}

// The install folder (one level), opened from its drive's root down and held for the whole run
// (framework/AnchoredTree.h): from here on every file and folder of it is reached through checked
// handles, and a link found at any moment ends the run with nothing written through it.
TStepResult OpenInstallFolder(TInstallRun& run)
{
    // A folder the side makes first is the run's own as well.
    run.RootMadeBefore = run.Ctx.BeforeFirstChange && !FolderExists(run.Dir);
    if (run.Ctx.BeforeFirstChange) run.Ctx.BeforeFirstChange();
    for (;;) {
        unsigned long code = 0;
        TTreeRefusal refusal;
        SECURITY_ATTRIBUTES* owner = run.Findings.NewFolders.Get();
        run.Findings.Tree = TAnchoredTree::Open(run.Dir, true, code, refusal, &run.Created,
                                                owner ? owner->lpSecurityDescriptor : nullptr);
        if (run.Findings.Tree) break;
        if (refusal.Refused())
            return run.RefuseFolder(LinkRefusalText(refusal.Path, refusal.Why) + L" Ничего не записано.", refusal.Path);
        // A folder that cannot be made: asked again while the answer is to retry (a network or
        // removable drive may be back).
        TRunError error;
        error.Text = L"Ошибка при создании каталога!";
        error.Item = run.Dir;
        error.Code = code;
        error.CanRetry = true;
        if (ReportError(run.UI, error) != TErrorAnswer::Retry) {
            run.UI.LogLine(L"Ошибка при создании каталога!");
            return TInstallEnd::FolderNotCreated;
        }
    }
    run.Findings.Anchor.emplace(run.Findings.Tree.get());
    return std::nullopt;
}

// An install folder a user made (or may re-permission, or that denies administrators) is taken
// over through the held handle before anything is written: owner Administrators, the folder
// itself no longer changeable by users (install/guard/FolderOwner.h). Where that fails the run
// writes nothing.
TStepResult TakeOverFolder(TInstallRun& run)
{
    if (run.Created) return std::nullopt;
    const TFolderTakeOver owner = TakeOverFolderIfNeeded(run.Findings.Tree->RootHandle(), run.Dir);
    if (!owner.LogLine.empty()) run.UI.OnNote(owner.LogLine);
    if (!owner.Needed || owner.Done) return std::nullopt;
    run.Findings.RefusalReported = true;
    return run.RefuseFolder(owner.LogLine + L" Ничего не записано.", run.Dir);
}

// What was there before the run: in a folder the run did not make, what a run that was ended left
// in the folders this run writes (its temporaries go, an interrupted replace gets its old file
// back), and an installation that may be there (a newer release is not replaced unasked, and
// nothing is written while a file the run replaces is held by another program).
TStepResult GuardExisting(TInstallRun& run)
{
    run.Destinations = RunDestinations(run.Ctx.SourceDir, run.Ctx.RuntimeSet);
    if (run.Created) {
        run.UI.LogLine(L"Каталог создан...");
        if (!run.Progress.GoOn()) return TInstallEnd::Stopped;
        return std::nullopt;
    }
    for (const std::wstring& folder : FoldersWritten(run.Destinations)) SweepDurableLeftovers(run.Dir + folder);
    switch (GuardUpdate(run.Ctx, run.Options, run.Findings.Message)) {
    case TGuardEnd::GoOn: return std::nullopt;
    case TGuardEnd::NewerInstalled: return TInstallEnd::NewerInstalled;
    case TGuardEnd::FilesHeld: return TInstallEnd::FilesHeld;
    }
    return std::nullopt;
}

// No write through a link: every folder and file the run will write below the install folder,
// checked through the held handles before anything is written. A link there (a junction, a
// symbolic link, a mount point, a second hard link) ends the run as a folder that cannot be made:
// nothing is written.
TStepResult CheckNoLinkBelow(TInstallRun& run)
{
    std::wstring why;
    const std::wstring linked = FindLinkBelow(run.Dir, run.Destinations, why);
    if (linked.empty()) return std::nullopt;
    run.Findings.RefusalReported = true;
    return run.RefuseFolder(LinkRefusalText(linked, why) + L" Ничего не записано.", linked);
}
