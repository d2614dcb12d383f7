/*
 * Starts work on a std::thread that sets a manual-reset event when it ends. The calling thread
 * waits on the event in slices of sliceMs and calls waiting() after each timeout. A TJoin guard
 * calls stop() and joins if waiting() throws. A caught exception is carried out of the worker and
 * rethrown after the join.
 */
#include "framework/WorkerWait.h"

#include <windows.h>

#include <exception>
#include <system_error>
#include <thread>

#include "framework/Handles.h"

bool RunWhileAnswering(const std::function<void()>& work, const std::function<void()>& waiting, unsigned long sliceMs,
                       const std::function<void()>& stop)
{
    if (!waiting) return false;
    // The event is manual-reset, so once set, every later wait returns at once.
    UniqueHandle finished(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!finished) return false;
    std::exception_ptr error;
    std::thread worker;
    try {
        worker = std::thread([&, event = finished.Get()] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            ::SetEvent(event);
        });
    } catch (const std::system_error&) {
        // Thread creation failing is reported as false, with no work run.
        return false;
    }
    struct TJoin {
        std::thread& Worker;
        const std::function<void()>& Stop;
        ~TJoin()
        {
            if (!Worker.joinable()) return;
            if (Stop) Stop();
            Worker.join();
        }
    } join{worker, stop};
    while (::WaitForSingleObject(finished.Get(), sliceMs) == WAIT_TIMEOUT) waiting();
    worker.join();
    // The worker writes error before SetEvent, and it is read here only after the join.
    if (error) std::rethrow_exception(error);
    return true;
}
