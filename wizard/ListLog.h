#pragma once
// The progress log of a run shown in a list box: the installer's progress page and the
// uninstaller's window.
#include "framework/ListControls.h"
#include "install/InstallContext.h"

class TListLog : public TProgressLog {
public:
    explicit TListLog(TListBox* list) : FList(list) {}
    int Add(const std::wstring& line) override { return FList->Add(line); }
    void Append(int index, const std::wstring& suffix) override { FList->SetItem(index, FList->Item(index) + suffix); }
    std::vector<std::wstring> Lines() const override { return FList->Items(); }

private:
    TListBox* FList;
};
