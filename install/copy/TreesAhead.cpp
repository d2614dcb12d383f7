#include "install/copy/TreesAhead.h"
#include "install/TestSeams.h"

#include "framework/portable/FileNames.h"
#include "install/copy/FileOps.h"
#include "install/copy/TreeCopy.h"
#include "install/record/InstallRecord.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace {

std::atomic<bool> g_alwaysAhead{false};

bool IsBelow(const std::wstring& path, const std::wstring& folder)
{
    return path.size() > folder.size() && path[folder.size()] == L'\\' &&
           SameName(std::wstring_view(path).substr(0, folder.size()), folder);
}

// Whether a tree's entry (its name relative to the install folder) is written by the run's other
// steps too: then which of the two comes last would depend on the workers' speed. The folders the
// run makes for its own files may be the trees' folders as well; making a folder twice is harmless.
bool Clashes(const std::wstring& relative, bool folder, const std::vector<std::wstring>& own)
{
    static const wchar_t* const kSharedFolders[] = {L"Settings", L"DTAfb", L"intl", L"udf"};
    if (folder)
        for (const wchar_t* name : kSharedFolders)
            if (SameName(relative, name)) return false;
    for (const std::wstring& name : own)
        if (SameName(relative, name)) return true;
    return IsBelow(relative, L"FTDIDriverInstall");
}

}  // namespace

void SetTreesAlwaysAheadForTests(bool always) { g_alwaysAhead = always; }

TTreesAhead::TTreesAhead(const TInstallContext& ctx)
{
    const std::wstring& dest = ctx.InstallDir;
    std::wstring installFolder = dest;
    if (!installFolder.empty() && installFolder.back() == L'\\') installFolder.pop_back();
    FBackupFolder = dest + L"backup";

    const std::wstring backupSource = ctx.SourceDir + L"backup";
    const std::wstring updaterSource = ctx.SourceDir + L"Updater";
    // A CD's head reads one file at a time: nothing goes ahead of the run's own reading there.
    if (ParallelPlanFor(backupSource).Readers < 2 || ParallelPlanFor(updaterSource).Readers < 2) return;

    TCopyHooks listing;
    const std::wstring releaseSource = updaterSource + L"\\ReleaseInfo";
    FEntries = ListFolderTree(backupSource, FBackupFolder);
    listing.Skip = [&releaseSource](const std::wstring& source) { return source == releaseSource; };
    std::vector<TParallelEntry> updater = ListFolderTree(updaterSource, installFolder, listing);
    FEntries.insert(FEntries.end(), std::make_move_iterator(updater.begin()), std::make_move_iterator(updater.end()));

    const std::vector<std::wstring> own = RunOwnDestinations(ctx.RuntimeSet);
    for (const TParallelEntry& entry : FEntries) {
        if (entry.Destination.size() <= dest.size()) continue;   // the install folder itself
        if (Clashes(entry.Destination.substr(dest.size()), entry.Source.empty(), own)) {
            FEntries.clear();
            return;
        }
    }
    FAllowed = true;
}

TTreesAhead::~TTreesAhead()
{
    if (FWorker.joinable()) {
        FCancel = true;
        FWorker.join();
    }
    if (FDone) ::CloseHandle(FDone);
}

bool TTreesAhead::Observe(unsigned long long bytes)
{
    if (FDecided) return false;
    const double now = SteadySeconds();
    if (FFirstSeen < 0) FFirstSeen = now;
    FSeen += bytes;
    if (g_alwaysAhead && FAllowed) {
        FDecided = true;
        return Start();
    }
    if (FSeen < kProbeBytes) return false;
    FDecided = true;
    return FAllowed && double(FSeen) > kFastBytesPerSecond * std::max(now - FFirstSeen, 1e-6) && Start();
}

bool TTreesAhead::TakeOver()
{
    FDecided = true;
    return Started();
}

bool TTreesAhead::Start()
{
    // The trees' folder exists before its first file, as at the trees' step.
    ForceFolders(FBackupFolder);
    FDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!FDone) return false;   // then the trees are copied at their step
    try {
        FWorker = std::thread([this] {
            try {
                TCopyHooks hooks;
                hooks.Chunk = [this](unsigned long long bytes) {
                    FWritten += bytes;
                    return !FCancel.load();
                };
                hooks.File = [this](const std::wstring& name) {
                    std::lock_guard<std::mutex> lock(FNameMutex);
                    FName = name;
                };
                // One thread that reads and writes: the run's own copies and its window share
                // the other cores.
                TParallelPlan plan;
                plan.Readers = 1;
                plan.Writers = 0;
                FStopped = !CopyInParallel(FEntries, plan, hooks, &FFailures);
            } catch (...) {
                FError = std::current_exception();
            }
            ::SetEvent(FDone);
        });
    } catch (const std::system_error&) {
        // No thread: the trees are copied at their step.
    }
    return Started();
}

unsigned long long TTreesAhead::TakeWritten()
{
    const unsigned long long written = FWritten.load();
    const unsigned long long taken = written - FTaken;
    FTaken = written;
    return taken;
}

bool TTreesAhead::Finish(const TCopyHooks& hooks)
{
    if (!Started()) return true;   // nothing went ahead
    std::wstring named;
    auto report = [&] {
        if (FCancel) return;
        if (hooks.File) {
            std::lock_guard<std::mutex> lock(FNameMutex);
            if (FName != named) hooks.File(named = FName);
        }
        if (hooks.Chunk && !hooks.Chunk(TakeWritten())) FCancel = true;
    };
    while (::WaitForSingleObject(FDone, kReportSliceMs) == WAIT_TIMEOUT) report();
    FWorker.join();
    if (FError) std::rethrow_exception(FError);
    report();
    if (hooks.NotCopied)
        for (const TParallelFailure& failure : FFailures) hooks.NotCopied(failure.Destination, failure.Code);
    return !FStopped && !FCancel;
}
