#pragma once
// Where a run stands, told to its side: the stages as they come, and the progress at most every
// kReportIntervalMs however many items pass, and at every step. An installation counts bytes, a
// removal files; both report through the same side in the same way.
#include "install/run/InstallContext.h"

class TTreesAhead;

class TProgressReport : public TStepProgress {
public:
    explicit TProgressReport(TRunUI& ui) : FUI(ui) {}
    TProgressReport(const TProgressReport&) = delete;
    TProgressReport& operator=(const TProgressReport&) = delete;

    // All the run will do (it grows when the run does more).
    void Plan(unsigned long long total);
    // The run entered a stage.
    void Stage(TInstallStage stage, bool critical);
    void Stage(TRemovalStage stage, bool critical);
    // An item's part done (amount may be 0: a new item, or the run waiting for a program); the
    // item's name when it changes. Reported when the interval has passed. True: go on.
    bool Chunk(unsigned long long amount, const std::wstring& item);
    // A step is over: whatever it skipped counts as done. Reported now. True: go on.
    bool Reach(unsigned long long done);
    // Reports now; true: go on.
    bool GoOn();
    // A copy of the run moved bytes of file (0: the copy begins); the trees that go ahead watch it
    // and their own bytes join it. True: go on.
    bool Copied(unsigned long long bytes, const std::wstring& file) override;
    // The run waits (for a program, for files to be free): what the trees ahead wrote meanwhile
    // joins the progress, reported now.
    void Waiting() override;
    // The trees that go ahead of their step, from now on (none: the run's own copies alone).
    void SetAhead(TTreesAhead* ahead) { FAhead = ahead; }
    // False once the side answered a report with false (the run stops at its next safe point).
    bool GoingOn() const { return !FStop; }

    static constexpr unsigned long long kReportIntervalMs = 30;

private:
    void Report();
    TRunUI& FUI;
    TRunProgress FProgress;
    TTreesAhead* FAhead = nullptr;
    unsigned long long FLastReport = 0;
    bool FStop = false;
};

// A critical stretch of the run: its stages are reported as critical, and on every way out the
// stage it ended in is reported as no longer critical. TStage: an installation's or a removal's.
template <typename TStage>
class TCriticalStretch {
public:
    TCriticalStretch(TProgressReport& progress, const TStage& stage) : FProgress(progress), FStage(stage)
    {
        FProgress.Stage(FStage, true);
    }
    TCriticalStretch(const TCriticalStretch&) = delete;
    TCriticalStretch& operator=(const TCriticalStretch&) = delete;
    ~TCriticalStretch() { FProgress.Stage(FStage, false); }

private:
    TProgressReport& FProgress;
    const TStage& FStage;
};
