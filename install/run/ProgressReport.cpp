/*
 * Keeps the run's totals in FProgress and hands them to the side through Report: Chunk reports
 * only once kReportIntervalMs has passed since the last report, while Reach and GoOn report at
 * once. A false answer from OnProgress sets FStop for good, and every later call returns its
 * negation.
 */
#include "install/run/ProgressReport.h"

#include <windows.h>

#include "install/copy/TreesAhead.h"

void TProgressReport::Plan(unsigned long long total) { FProgress.Total = total; }

void TProgressReport::Stage(TInstallStage stage, bool critical) { FUI.OnStage(stage, critical); }

void TProgressReport::Stage(TRemovalStage stage, bool critical) { FUI.OnRemovalStage(stage, critical); }

bool TProgressReport::Chunk(unsigned long long amount, const std::wstring& item)
{
    FProgress.Done += amount;
    // Total follows Done upward: planned 100 and done 120 makes the total 120, so Done never
    // exceeds Total.
    if (FProgress.Done > FProgress.Total) FProgress.Total = FProgress.Done;
    if (!item.empty()) FProgress.File = item;
    if (::GetTickCount64() - FLastReport >= kReportIntervalMs) Report();
    return !FStop;
}

bool TProgressReport::Reach(unsigned long long done)
{
    // Done only moves forward: a smaller value leaves it as it is.
    if (done > FProgress.Done) FProgress.Done = done;
    if (FProgress.Done > FProgress.Total) FProgress.Total = FProgress.Done;
    Report();
    return !FStop;
}

bool TProgressReport::GoOn()
{
    Report();
    return !FStop;
}

void TProgressReport::Report()
{
    if (!FUI.OnProgress(FProgress)) FStop = true;
    FLastReport = ::GetTickCount64();
}

bool TProgressReport::Copied(unsigned long long bytes, const std::wstring& file)
{
    if (FAhead) {
        if (FAhead->Observe(bytes)) FUI.OnNote(kTreesAheadNote);
        bytes += FAhead->TakeWritten();
    }
    return Chunk(bytes, file);
}

void TProgressReport::Waiting()
{
    if (FAhead) Chunk(FAhead->TakeWritten(), std::wstring());
    GoOn();
}
