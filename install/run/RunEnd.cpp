/*
 * Maps every end of a start, an installation or a removal to its exit code and its logged outcome
 * through one table, kEnds, searched linearly by family and enum value. ExitCodeOfError picks an
 * exit code by the stage in which an error occurred.
 */
#include "install/run/RunEnd.h"

namespace {

// Keeps the three enums apart, since their values overlap once cast to int.
enum class TEndOf { Start, Installation, Removal };

// Every end of a start of the program: its exit code, and the outcome its result line names.
struct TEndRow {
    TEndOf Of;
    int Kind;
    int ExitCode;
    TRunOutcome Outcome;
};

// Each macro fills a row's first two fields: the family and the enum value as int.
#define START(kind) TEndOf::Start, int(TStartEnd::kind)
#define INSTALL(kind) TEndOf::Installation, int(TInstallEnd::kind)
#define REMOVAL(kind) TEndOf::Removal, int(TRemovalEnd::kind)

// Help and a complete installation both exit with ecComplete but log NotRun and Complete
// respectively.
constexpr TEndRow kEnds[] = {
    {START(Help), ecComplete, TRunOutcome::NotRun},
    {START(BadCommandLine), ecBadCommandLine, TRunOutcome::NotRun},
    {START(AlreadyRunning), ecAlreadyRunning, TRunOutcome::NotRun},
    {START(ManagedByPackage), ecManagedByPackage, TRunOutcome::NotRun},

    {INSTALL(Complete), ecComplete, TRunOutcome::Complete},
    {INSTALL(FolderNotCreated), ecFolder, TRunOutcome::Incomplete},
    {INSTALL(DeployEnded), ecDeploy, TRunOutcome::Incomplete},
    {INSTALL(Stopped), ecOther, TRunOutcome::Incomplete},
    {INSTALL(Failed), ecOther, TRunOutcome::Incomplete},
    {INSTALL(FilesHeld), ecFilesHeld, TRunOutcome::NotRun},
    {INSTALL(NewerInstalled), ecNewerInstalled, TRunOutcome::NotRun},
    {INSTALL(NoSpace), ecNoSpace, TRunOutcome::NothingChanged},
    {INSTALL(ProgramTimedOut), ecProgramTimeout, TRunOutcome::Incomplete},

    {REMOVAL(Complete), ucComplete, TRunOutcome::Complete},
    {REMOVAL(NothingInstalled), ucComplete, TRunOutcome::NotRun},
    {REMOVAL(FilesHeld), ucHeld, TRunOutcome::NothingChanged},
    {REMOVAL(Declined), ucDeclined, TRunOutcome::NothingChanged},
    {REMOVAL(RecordDamaged), ucRecordDamaged, TRunOutcome::NothingChanged},
    {REMOVAL(NotRemoved), ucNotRemoved, TRunOutcome::Incomplete},
};

#undef START
#undef INSTALL
#undef REMOVAL

const TEndRow& RowOf(TEndOf of, int kind)
{
    // At most 19 comparisons per lookup, one per row.
    for (const TEndRow& row : kEnds)
        if (row.Of == of && row.Kind == kind) return row;
    // Every end kind has its row; an unknown value is an error of any other kind.
    static constexpr TEndRow other{TEndOf::Installation, -1, ecOther, TRunOutcome::Incomplete};
    // The static fallback outlives the call, so returning a reference to it is valid.
    return other;
}

}  // namespace

int ExitCodeOf(TStartEnd end) { return RowOf(TEndOf::Start, int(end)).ExitCode; }
int ExitCodeOf(TInstallEnd end) { return RowOf(TEndOf::Installation, int(end)).ExitCode; }
int ExitCodeOf(TRemovalEnd end) { return RowOf(TEndOf::Removal, int(end)).ExitCode; }

TRunOutcome OutcomeOf(TStartEnd end) { return RowOf(TEndOf::Start, int(end)).Outcome; }
TRunOutcome OutcomeOf(TInstallEnd end) { return RowOf(TEndOf::Installation, int(end)).Outcome; }
TRunOutcome OutcomeOf(TRemovalEnd end) { return RowOf(TEndOf::Removal, int(end)).Outcome; }

int ExitCodeOfError(TInstallStage stage)
{
    // An error in the database stage exits with ecDeploy, one in the backup stage with ecBackup,
    // and one in any other stage with ecOther.
    switch (stage) {
    case TInstallStage::Database: return ecDeploy;
    case TInstallStage::Backup: return ecBackup;
    default: return ecOther;
    }
}
