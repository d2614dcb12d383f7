// Work on a worker thread while the calling thread keeps answering: the waiting is called while
// the work goes on, the worker is always joined, and what either side throws arrives here.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "framework/WorkerWait.h"

TEST(WorkerWait, WaitsOnTheCallingThreadUntilTheWorkEnds)
{
    const DWORD caller = ::GetCurrentThreadId();
    std::atomic<DWORD> worker{0};
    std::atomic<bool> done{false};
    int waits = 0;
    const bool ran = RunWhileAnswering(
        [&] {
            worker = ::GetCurrentThreadId();
            ::Sleep(100);
            done = true;
        },
        [&] {
            EXPECT_EQ(::GetCurrentThreadId(), caller);
            ++waits;
        },
        10);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(done);
    EXPECT_NE(worker.load(), caller);
    EXPECT_GE(waits, 2);
}

TEST(WorkerWait, NothingToCallWhileWaitingRunsNothing)
{
    bool ran = false;
    EXPECT_FALSE(RunWhileAnswering([&] { ran = true; }, {}, 10));
    EXPECT_FALSE(ran);
}

TEST(WorkerWait, ErrorsOfEitherSideArriveAfterTheJoin)
{
    // The work's own error is thrown on the calling thread.
    EXPECT_THROW(RunWhileAnswering([] { throw std::runtime_error("work"); }, [] {}, 10), std::runtime_error);

    // A waiting that throws asks the work to stop, and the worker has ended when the error arrives.
    std::atomic<bool> stop{false}, ended{false};
    EXPECT_THROW(RunWhileAnswering(
                     [&] {
                         while (!stop) ::Sleep(1);
                         ended = true;
                     },
                     [] { throw std::logic_error("waiting"); }, 10, [&] { stop = true; }),
                 std::logic_error);
    EXPECT_TRUE(ended);
}
