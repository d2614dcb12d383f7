#pragma once
// What the tests of the installation's copies put in place of a medium or a machine: a transfer
// that fails, a slow or optical medium, a worker that runs out of memory, trees that always go
// ahead; and what they read back (the last parallel copy's figures). Set by the tests only; the
// product never sets them.
#include <functional>
#include <string>

// While set, CopyFileWithDate asks it after opening both files; when it returns true for the
// source path, the data transfer fails as a read error would (install/copy/FileOps.h).
using TTransferFault = std::function<bool(const std::wstring& source)>;
void SetTransferFaultForTests(TTransferFault fault);

// Every 256 KiB a stream copy or a tree copy reads take this many milliseconds more, as from a
// slow medium; 0 turns it off. While it is set, every stream copy with hooks runs on the worker
// thread, small files too.
void SetSlowCopyForTests(unsigned msPerChunk);
unsigned SlowCopyDelayForTests();

// While set, the plan of ParallelPlanFor says "optical drive" whatever the source
// (install/copy/ParallelCopy.h).
void SetOpticalSourceForTests(bool optical);
// The most files whose source was open at one time in the last CopyInParallel, and the most
// threads that were copying.
struct TParallelCopyStats {
    unsigned MostSourcesOpen = 0;
    unsigned Threads = 0;
};
TParallelCopyStats LastParallelCopyStatsForTests();
// While set, the worker that reads a file whose source path ends with this text throws
// std::bad_alloc at that file (as a failed allocation would).
void SetWorkerFaultForTests(const std::wstring& sourceSuffix);

// While set, every run's trees go ahead at the first Observe, whatever the medium's speed (never
// where they must not; install/copy/TreesAhead.h).
void SetTreesAlwaysAheadForTests(bool always);
