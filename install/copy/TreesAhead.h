#pragma once
// The backup and updater trees copied ahead of their step: they add no log lines and nothing of
// the run reads them before their step, so on a fast medium their files are copied on workers of
// their own while the database, the runtime, the fonts and the driver step go on, and their step
// then only waits for the rest. From an optical drive or a slow medium nothing goes ahead (a CD's
// head reads one file at a time), and neither does a tree that would write a file the run's other
// steps write: the trees are then copied at their step, as always.
#include "install/run/InstallContext.h"
#include "install/copy/ParallelCopy.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The run's log file notes when the trees went ahead.
inline constexpr const wchar_t* kTreesAheadNote =
    L"Папки backup и Updater копируются заранее, вместе с другими шагами установки";

class TTreesAhead {
public:
    // Lists what the trees' step will copy (the release information left out: its step copies it
    // through a flushed temporary) and whether it may go ahead.
    explicit TTreesAhead(const TInstallContext& ctx);
    // A copy not taken over by Finish is stopped (the files being copied are removed) and waited for.
    ~TTreesAhead();
    TTreesAhead(const TTreesAhead&) = delete;
    TTreesAhead& operator=(const TTreesAhead&) = delete;

    // The run's own copies moved this many bytes from the medium (called on the run's thread, 0
    // when a copy begins): once they moved kProbeBytes faster than kFastBytesPerSecond, counted
    // from the first call, the trees' copy starts; a slower medium keeps it for the trees' step.
    // True for the call that started it.
    bool Observe(unsigned long long bytes);
    bool Started() const { return FWorker.joinable(); }
    // The trees' step has come: nothing starts any more. True when the copy went ahead (then
    // Finish ends it), false when the step copies the trees itself.
    bool TakeOver();
    // The bytes the trees' copy wrote since the last call (0 before it started): the run adds them
    // to its progress.
    unsigned long long TakeWritten();
    // Waits for the copy that went ahead, handing its progress to hooks.Chunk on the calling thread
    // (a false answer stops it) and naming every file it could not copy through hooks.NotCopied.
    // False when it was stopped; raises what a worker raised.
    bool Finish(const TCopyHooks& hooks);

    static constexpr unsigned long long kProbeBytes = 2 * 1024 * 1024;
    static constexpr double kFastBytesPerSecond = 40e6;
    // While the copy is waited for, its progress is handed on this often.
    static constexpr unsigned long kReportSliceMs = 10;

private:
    bool Start();
    std::vector<TParallelEntry> FEntries;
    std::wstring FBackupFolder;
    bool FAllowed = false;
    bool FDecided = false;
    double FFirstSeen = -1;
    unsigned long long FSeen = 0;
    std::thread FWorker;
    void* FDone = nullptr;                            // the event the worker sets at its end
    std::atomic<bool> FCancel{false};
    std::atomic<unsigned long long> FWritten{0};
    unsigned long long FTaken = 0;
    bool FStopped = false;                            // the worker's result: stopped on request
    std::vector<TParallelFailure> FFailures;          // the worker's, read after the join
    std::exception_ptr FError;                        // the worker's, read after the join
    std::mutex FNameMutex;
    std::wstring FName;                               // the file the copy began last, guarded
};
