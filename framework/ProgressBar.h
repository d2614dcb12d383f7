#pragma once
// A progress bar (the system's control) and the same progress on the window's taskbar button.
#include <windows.h>
#include <shobjidl.h>

#include "framework/Controls.h"

class TProgressBar : public TControl {
public:
    explicit TProgressBar(TWinContainer* parent);
    // Position out of kRange.
    static constexpr int kRange = 1000;
    void SetPosition(int position);
    int Position() const;
};

// The progress shown on a window's taskbar button, where the system offers it (Windows 7 and
// later); elsewhere it does nothing. The button's progress is removed when the object goes.
class TTaskbarProgress {
public:
    explicit TTaskbarProgress(HWND window);
    ~TTaskbarProgress();
    TTaskbarProgress(const TTaskbarProgress&) = delete;
    TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;
    void SetValue(unsigned long long done, unsigned long long total);
    bool Available() const { return bool(FList); }

private:
    HWND FWindow;
    ComPtr<ITaskbarList3> FList;
};
