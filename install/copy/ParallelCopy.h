#pragma once
// The tree copy's workers: the files of a tree copied on several threads at once, reading and
// writing overlapped, while the calling thread reports the summed progress (and so keeps its
// window answering). No window is touched from a worker: every hook is called on the calling
// thread.
#include "install/copy/CopyEntries.h"
#include "install/copy/FileCopy.h"

#include <string>
#include <vector>

// The plan for copying from the folder `source`: one reader where its drive is an optical one
// (GetDriveTypeW of its volume's root gives DRIVE_CDROM), two otherwise. Even then the second
// reader starts only once the first has read 2 MiB at more than 40 MB/s (faster than an optical
// drive reads): a slow medium the system does not call optical is read one file at a time too.
TParallelPlan ParallelPlanFor(const std::wstring& source);

// Copies the entries as the system's copy does, each file kept with its attributes and its times,
// an existing destination replaced (a read-only one too: its attribute is cleared first, as the
// tree copy did with the system's copy). A file that cannot be opened, created, read or written is
// skipped (a partly written copy is removed) and named in *failures where given; the copy goes on.
// Folders are made before their files. With hooks.Chunk, the calling thread hands it the bytes
// written since its last call every 10 ms and once at the end (the end brings the count up to the
// entries' whole size, skipped files included), and calls hooks.File with the name of the file
// most recently started before that; a false answer stops the copy: no further file is started,
// the files being copied are removed, and the result is false. A hook that throws leaves with
// every worker stopped and joined. Without hooks.Chunk the calling thread only waits.
bool CopyInParallel(const std::vector<TParallelEntry>& entries, const TParallelPlan& plan, const TCopyHooks& hooks,
                    std::vector<TParallelFailure>* failures = nullptr);
