#pragma once
// The installation's run as its steps share it (install/run/InstallEngine.cpp): what the run found
// on its way, the run itself, and the steps that check the install folder before the first change
// (install/run/InstallFolderSteps.cpp). Nothing outside the engine uses it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/AnchoredTree.h"
#include "install/copy/TreesAhead.h"
#include "install/guard/FolderOwner.h"
#include "install/guard/UndoJournal.h"
#include "install/run/InstallRequest.h"
#include "install/run/ProgressReport.h"
#include "install/steps/BackupDeploy.h"

// What the run found on its way besides its end: why it ended before changing anything, and the
// files it could not copy. The install folder's held tree lives here, so that it outlasts every
// step (and the trees' workers) however the run ends.
struct TRunFindings {
    std::wstring Message;
    std::vector<std::wstring> NotCopied;
    TAdminOwnedSecurity NewFolders;   // the owner of every folder the run creates: Administrators
    std::unique_ptr<TAnchoredTree> Tree;
    std::optional<TAnchorScope> Anchor;
    // What undoes the run until its point of no return (install/guard/UndoJournal.h).
    std::unique_ptr<TUndoJournal> Journal;
    bool RefusalReported = false;
};

// One run of the steps: the context the steps see (its progress is the run's), the side, the
// stage an escaping error names, and what the steps hand on to each other.
struct TInstallRun {
    TInstallRun(const TInstallContext& context, const TInstallOptions& options, TInstallStage& stage, TRunFindings& findings)
        : Ctx(context), Options(options), UI(*context.UI), Dir(context.InstallDir), Progress(UI), Stage(stage),
          Findings(findings)
    {
        Ctx.Progress = &Progress;
    }
    TInstallRun(const TInstallRun&) = delete;
    TInstallRun& operator=(const TInstallRun&) = delete;

    void Enter(TInstallStage next, bool critical = false)
    {
        Stage = next;
        Progress.Stage(next, critical);
    }
    // A link the held tree refused since the last look.
    bool Refused() const { return Findings.Tree->Refusal().Refused(); }
    // A folder-level refusal found by the run's own checks: reported and logged, nothing written.
    TInstallEnd RefuseFolder(const std::wstring& text, const std::wstring& item)
    {
        TRunError error;
        error.Text = text;
        error.Item = item;
        ReportError(UI, error);
        UI.LogLine(error.Text);
        return TInstallEnd::FolderNotCreated;
    }

    TInstallContext Ctx;
    const TInstallOptions& Options;
    TRunUI& UI;
    const std::wstring& Dir;
    TProgressReport Progress;
    TInstallStage& Stage;
    TRunFindings& Findings;
    bool Created = false;          // the run made the install folder
    bool RootMadeBefore = false;   // the side made it right before the first change
    std::vector<std::wstring> Destinations;
    // The trees that go ahead (install/copy/TreesAhead.h): they watch the run's own copies for the
    // medium's speed, and their bytes join the run's progress.
    std::optional<TTreesAhead> Ahead;
    TBackupOutcome Backup;
    bool Prepared = false;         // the backup and updater trees copied before the driver step
    // The progress at the end of the database, fonts, driver and trees steps.
    unsigned long long Planned[4] = {};
};

// A step of the run: no value goes on to the next step; a value ends the run.
using TStepResult = std::optional<TInstallEnd>;

// Reports a link the held tree found (once), and gives the run's end for it.
TInstallEnd EndForRefusal(TRunUI& ui, TRunFindings& findings);

// The steps before the first change, in their order: room on the volumes, the install folder
// opened and held, taken over where a user made it, what was there before (a run that was ended,
// an installation), no link below it.
TStepResult CheckRoom(TInstallRun& run);
TStepResult OpenInstallFolder(TInstallRun& run);
TStepResult TakeOverFolder(TInstallRun& run);
TStepResult GuardExisting(TInstallRun& run);
TStepResult CheckNoLinkBelow(TInstallRun& run);
