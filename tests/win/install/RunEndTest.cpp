// The exit code and the result line's outcome of every way a start of the program ends: the codes
// are the ones the README's tables promise deployment tools, the same for both runs.
#include <gtest/gtest.h>

#include "install/run/RunEnd.h"

namespace {

template <typename TEnd>
struct TEndCase {
    TEnd End;
    int ExitCode;
    TRunOutcome Outcome;
};

template <typename TEnd>
void ExpectEnds(const std::vector<TEndCase<TEnd>>& cases)
{
    for (const TEndCase<TEnd>& c : cases) {
        EXPECT_EQ(ExitCodeOf(c.End), c.ExitCode) << "end kind " << int(c.End);
        EXPECT_EQ(OutcomeOf(c.End), c.Outcome) << "end kind " << int(c.End);
    }
}

}  // namespace

TEST(RunEnd, EveryEndOfAStartBeforeAnyRunHasItsCode)
{
    ExpectEnds<TStartEnd>({
        {TStartEnd::Help, 0, TRunOutcome::NotRun},
        {TStartEnd::BadCommandLine, 1, TRunOutcome::NotRun},
        {TStartEnd::AlreadyRunning, 1618, TRunOutcome::NotRun},
        {TStartEnd::ManagedByPackage, 13, TRunOutcome::NotRun},
    });
}

TEST(RunEnd, EveryEndOfAnInstallationHasItsCode)
{
    ExpectEnds<TInstallEnd>({
        {TInstallEnd::Complete, 0, TRunOutcome::Complete},
        {TInstallEnd::FolderNotCreated, 2, TRunOutcome::Incomplete},
        {TInstallEnd::DeployEnded, 3, TRunOutcome::Incomplete},
        {TInstallEnd::Stopped, 5, TRunOutcome::Incomplete},
        {TInstallEnd::Failed, 5, TRunOutcome::Incomplete},
        {TInstallEnd::FilesHeld, 6, TRunOutcome::NotRun},
        {TInstallEnd::NewerInstalled, 10, TRunOutcome::NotRun},
        {TInstallEnd::NoSpace, 112, TRunOutcome::NothingChanged},
        {TInstallEnd::ProgramTimedOut, 12, TRunOutcome::Incomplete},
    });
    // An error that escapes a step takes its code from the stage it left.
    EXPECT_EQ(ExitCodeOfError(TInstallStage::Database), 3);
    EXPECT_EQ(ExitCodeOfError(TInstallStage::Backup), 4);
    EXPECT_EQ(ExitCodeOfError(TInstallStage::Fonts), 5);
}

TEST(RunEnd, EveryEndOfARemovalHasItsCode)
{
    ExpectEnds<TRemovalEnd>({
        {TRemovalEnd::Complete, 0, TRunOutcome::Complete},
        {TRemovalEnd::NothingInstalled, 0, TRunOutcome::NotRun},
        {TRemovalEnd::FilesHeld, 6, TRunOutcome::NothingChanged},
        {TRemovalEnd::Declined, 7, TRunOutcome::NothingChanged},
        {TRemovalEnd::RecordDamaged, 8, TRunOutcome::NothingChanged},
        {TRemovalEnd::NotRemoved, 9, TRunOutcome::Incomplete},
    });
}
