#pragma once
// The removal's deletions: every file opened for deletion before the first one goes, then the
// files, the folders, the entry, the record and the uninstaller, each through a handle whose final
// path was checked (framework/LinkGuard.h). What fails is reported to the run's side and its answer
// followed; what could not be removed is collected for the last box.
#include <windows.h>

#include <string>
#include <vector>

#include "framework/Handles.h"
#include "install/portable/InstallRecord.h"
#include "install/record/RemovalResult.h"
#include "install/run/ProgressReport.h"

// A file opened for deletion, with no sharing: nobody else can open it until it is deleted.
struct TClaim {
    std::wstring Path;
    std::wstring Expected;   // its final path, as its name in the install folder gives it
    UniqueHandle File;
};

// The removal's steps after the question, as the installation engine has its steps.
class TRemoval {
public:
    TRemoval(const std::wstring& installDir, TRunUI& ui, TUninstallResult& result)
        : FDir(installDir), FUI(ui), FResult(result), FProgress(ui)
    {
    }
    TProgressReport& Progress() { return FProgress; }

    // The install folder's final path (no link on the way), the expected place of its files.
    void SetFinalFolder(const std::wstring& final) { FFinal = final; }
    // Opens every file and link to delete; false when the run ends here (nothing was deleted).
    // What lies elsewhere than its name says (a link on the way) is kept and named in the log.
    bool ClaimAll(const TRemovalPlan& plan, const std::vector<std::wstring>& links, std::vector<TClaim>& claims);
    // Deletes what was claimed; false when the answer to a failure was to stop.
    bool DeleteFiles(std::vector<TClaim>& claims);
    void DeleteFolders(const TRemovalPlan& plan);
    // The entry (only where it names this folder: another installation keeps its own); false
    // when the answer to a failure was to stop.
    bool DeleteEntry();
    // The list of installed files in recordFolder (what an installation ended while writing it may
    // have left too), and one an earlier version left in the install folder.
    void DeleteRecord(bool recorded, const std::wstring& recordFolder, bool oldLayout);
    // The entry's uninstaller in its folder of the complex's own: now, or (when it is the running
    // program) after it has ended (SelfDeletionFolder).
    void DeleteUninstaller(bool recorded, const std::wstring& recordFolder, bool oldLayout, const std::wstring& self,
                           const std::wstring& selfName);
    // What stays; the install folder goes when nothing does (and the uninstaller is elsewhere).
    void ListKept(const std::wstring& selfName);

    // What could not be removed, each with its reason.
    std::vector<std::wstring> Failed;

private:
    // Reports a failure to remove item, where the run goes on after it; true: try again.
    bool RetryAfter(const std::wstring& text, const std::wstring& item, DWORD code, bool& stop);
    const std::wstring& FDir;
    TRunUI& FUI;
    TUninstallResult& FResult;
    TProgressReport FProgress;
    std::wstring FFinal;
};

