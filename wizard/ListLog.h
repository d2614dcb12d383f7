#pragma once
// The progress log of a run shown in a list box: the installer's progress page and the
// uninstaller's window.
#include "framework/ListControls.h"
#include "install/run/InstallContext.h"

class TListLog : public TProgressLog {
public:
    // held: the lines gather unseen until Show (the installer's progress page shows them with its
    // progress, at most every few tens of milliseconds, however many lines come meanwhile).
    explicit TListLog(TListBox* list, bool held = false) : FList(list), FHeld(held) {}
    ~TListLog() override { Show(); }
    int Add(const std::wstring& line) override
    {
        if (FHeld) FList->Hold();
        return FList->Add(line);
    }
    void Append(int index, const std::wstring& suffix) override
    {
        if (FHeld) FList->Hold();
        FList->SetItem(index, FList->Item(index) + suffix);
    }
    void Rewrite(int index, const std::wstring& line) override
    {
        if (FHeld) FList->Hold();
        FList->SetItem(index, line);
    }
    std::vector<std::wstring> Lines() const override { return FList->Items(); }
    // Shows the lines gathered since the last time, the last one in view.
    void Show() { FList->Release(); }

private:
    TListBox* FList;
    bool FHeld;
};
