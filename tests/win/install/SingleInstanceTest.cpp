#include <gtest/gtest.h>

#include "install/guard/SingleInstance.h"

#include <thread>

namespace {

// Whether a run started now (another thread stands for another process: a mutex is its owner
// thread's) would run alone.
bool AnotherRunWouldRunAlone()
{
    bool held = false;
    std::thread([&held] {
        TSingleInstance other;
        held = other.Held();
    }).join();
    return held;
}

}  // namespace

// One run at a time: while a run holds the mutex another finds it taken; once it has ended, the
// next one runs. (On Windows, with administrator rights, the mutex lies in the private namespace
// only administrators can create or open; Wine has none, and the global name stands in.)
TEST(SingleInstance, ASecondRunFindsTheFirstAndRunsOnceItHasEnded)
{
    {
        TSingleInstance first;
        ASSERT_TRUE(first.Held());
        EXPECT_FALSE(AnotherRunWouldRunAlone());
    }
    EXPECT_TRUE(AnotherRunWouldRunAlone());
}
