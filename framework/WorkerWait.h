#pragma once
// Work on a worker thread while the calling thread keeps its window answering.
#include <functional>

// Runs work() on a worker thread; meanwhile the calling thread calls waiting() every sliceMs
// (pumping its window's messages, reporting progress) until the work has ended. The worker is
// joined on every way out: where waiting() throws, stop() (if given) is called first, to ask the
// work to end early. What work() throws is thrown here after the join.
// False, with nothing run, where there is nothing to call while waiting or no worker to be had
// (no event, no thread): the caller then does the work itself or reports it.
bool RunWhileAnswering(const std::function<void()>& work, const std::function<void()>& waiting, unsigned long sliceMs,
                       const std::function<void()>& stop = {});
