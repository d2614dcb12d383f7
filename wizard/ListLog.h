#pragma once
// The progress log of a run shown in a list box: the installer's progress page and the
// uninstaller's window. The window's side of the run (its TRunUI) hands it the run's progress-log
// calls; the lines are those of install/portable/ProgressLines.h.
#include "framework/ListControls.h"
#include "install/portable/ProgressLines.h"

class TListLog {
public:
    // held: the lines gather unseen until Show (the installer's progress page shows them with its
    // progress, at most every few tens of milliseconds, however many lines come meanwhile).
    explicit TListLog(TListBox* list, bool held = false) : FList(list), FHeld(held) {}
    ~TListLog() { Show(); }
    TListLog(const TListLog&) = delete;
    TListLog& operator=(const TListLog&) = delete;

    void Line(const std::wstring& line) { Put(FLines.Line(line)); }
    void StepBegun(int step, const std::wstring& what) { Put(FLines.Begun(step, what)); }
    void StepEnded(int step, TStepEnd end, const std::wstring& why) { Put(FLines.Ended(step, end, why)); }
    // Shows the lines gathered since the last time, the last one in view.
    void Show() { FList->Release(); }

private:
    // The line the last call added or changed, into the list.
    void Put(int index)
    {
        if (index < 0) return;
        if (FHeld) FList->Hold();
        const std::wstring& text = FLines.Lines()[size_t(index)];
        if (FLines.Added()) FItems.push_back(FList->Add(text));
        else FList->SetItem(FItems[size_t(index)], text);
    }

    TListBox* FList;
    bool FHeld;
    TProgressLines FLines;
    std::vector<int> FItems;   // each line's item in the list
};
