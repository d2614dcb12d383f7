#pragma once
// Files of one step copied ahead of their turn. A step that copies many small files one after the
// other (the database engine's runtime) pays, per file, for the copy under a temporary name, the
// flush of its data to the disk and the rename into place, one after the other. Here workers copy
// the files in the step's order to their temporary names and flush them, while the step takes
// each in its turn: it opens the file's line, waits for that file, renames it into place (the run's
// journal keeps the old one) and closes the line. The texts, the order of the lines and of the
// renames, the errors and the answers to them stay those of the copy made in its turn.
#include "install/copy/FileCopy.h"

#include <memory>
#include <string>
#include <vector>

class TCopiesAhead {
public:
    struct TFile {
        std::wstring Source, Destination;
    };
    // Starts the workers: `workers` of them (1 where the medium reads one file at a time). The
    // destinations' folders must exist.
    TCopiesAhead(std::vector<TFile> files, unsigned workers);
    // Stops what was not taken (a copy under way ends at its next chunk), waits for the workers
    // and removes every temporary file not renamed into place.
    ~TCopiesAhead();
    TCopiesAhead(const TCopiesAhead&) = delete;
    TCopiesAhead& operator=(const TCopiesAhead&) = delete;

    // File `index` (each taken once): waits for its copy, calling hooks.Chunk(0) every 10 ms
    // meanwhile (false stops every copy: the result is false with no failure text), then hands
    // hooks.Chunk the file's bytes and renames the copy into place. False on a failure, with
    // *hooks.Failure, FailedPath and FailureCode as CopyFileThroughTemporary gives them; raises
    // what that raises (a source that cannot be opened, a destination that cannot be created).
    bool Take(size_t index, const TCopyHooks& hooks);

private:
    struct TState;
    std::shared_ptr<TState> F;
};
