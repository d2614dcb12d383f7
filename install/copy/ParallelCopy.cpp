// The tree copy: the plan for a medium, the pool started and waited for while the calling thread
// reports, and the test seams' state.
#include "install/copy/ParallelCopy.h"
#include "install/TestSeams.h"

#include "framework/AnchoredTree.h"
#include "install/copy/CopyPool.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// The calling thread's report slice, as for the single file's worker (FileCopy.cpp).
constexpr DWORD kReportSliceMs = 10;

std::atomic<bool> g_opticalForTests{false};
std::mutex g_testMutex;
TParallelCopyStats g_lastStats;
std::wstring g_workerFault;

}  // namespace

TParallelPlan ParallelPlanFor(const std::wstring& source)
{
    TParallelPlan plan;
    bool optical = g_opticalForTests;
    if (!optical) {
        wchar_t root[MAX_PATH + 1] = {};
        if (::GetVolumePathNameW(source.c_str(), root, MAX_PATH + 1)) optical = ::GetDriveTypeW(root) == DRIVE_CDROM;
    }
    if (optical) plan.Readers = 1;
    return plan;
}

bool CopyInParallel(const std::vector<TParallelEntry>& entries, const TParallelPlan& plan, const TCopyHooks& hooks,
                    std::vector<TParallelFailure>* failures)
{
    unsigned long long whole = 0;
    for (const TParallelEntry& entry : entries) whole += entry.Size;
    // The files the copy writes, told at once to what keeps the run's changes (one record for all).
    std::vector<std::wstring> files;
    for (const TParallelEntry& entry : entries)
        if (!entry.Source.empty()) files.push_back(entry.Destination);
    FsBeforeWrites(files);
    // The pool is stopped and joined on every way out, also when a hook throws.
    std::wstring fault;
    {
        std::lock_guard<std::mutex> lock(g_testMutex);
        fault = g_workerFault;
    }
    TCopyPool pool(entries, plan, SlowCopyDelayForTests(), std::move(fault));
    pool.Start();
    bool stopped = false;
    unsigned long long reported = 0;
    long long named = -1;
    auto report = [&](unsigned long long now) {
        const long long started = pool.Started();
        if (hooks.File && started >= 0 && started != named) {
            named = started;
            hooks.File(entries[size_t(started)].Name);
        }
        const unsigned long long chunk = now > reported ? now - reported : 0;
        reported += chunk;
        if (!hooks.Chunk(chunk)) {
            stopped = true;
            pool.Cancel();
        }
    };
    if (!hooks.Chunk) {
        ::WaitForSingleObject(pool.Finished(), INFINITE);
    } else {
        while (::WaitForSingleObject(pool.Finished(), kReportSliceMs) == WAIT_TIMEOUT)
            if (!stopped) report(pool.Written());
    }
    pool.StopAndJoin();
    {
        std::lock_guard<std::mutex> lock(g_testMutex);
        g_lastStats = {pool.MostSourcesOpen(), pool.Threads()};
    }
    pool.RaiseWorkerError();
    if (failures) *failures = pool.Failures();
    // What was skipped counts as done, as a file the system's copy failed did before.
    if (hooks.Chunk && !stopped) report(std::max(whole, pool.Written()));
    return !stopped;
}


void SetOpticalSourceForTests(bool optical) { g_opticalForTests = optical; }

TParallelCopyStats LastParallelCopyStatsForTests()
{
    std::lock_guard<std::mutex> lock(g_testMutex);
    return g_lastStats;
}

void SetWorkerFaultForTests(const std::wstring& sourceSuffix)
{
    std::lock_guard<std::mutex> lock(g_testMutex);
    g_workerFault = sourceSuffix;
}
