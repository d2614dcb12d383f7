/*
 * Wraps the system's smooth progress bar with the range 0..kRange. It also drives the taskbar
 * button of the window's root owner through ITaskbarList3. If that interface cannot be created or
 * initialised, the list is reset and every taskbar call does nothing.
 */
#include "framework/ProgressBar.h"

#include <commctrl.h>

TProgressBar::TProgressBar(TWinContainer* parent) : TControl(parent)
{
    // PBM_SETRANGE32 takes the low end in wParam and the high end in lParam, here 0..kRange.
    CreateHandle(PROGRESS_CLASSW, L"", PBS_SMOOTH, 0);
    ::SendMessageW(FHandle, PBM_SETRANGE32, 0, kRange);
}

void TProgressBar::SetPosition(int position)
{
    ::SendMessageW(FHandle, PBM_SETPOS, WPARAM(position), 0);
}

int TProgressBar::Position() const
{
    return int(::SendMessageW(FHandle, PBM_GETPOS, 0, 0));
}

TTaskbarProgress::TTaskbarProgress(HWND window) : FWindow(window)
{
    // The taskbar button belongs to the window's top owner.
    if (HWND owner = ::GetAncestor(window, GA_ROOTOWNER)) FWindow = owner;
    // Any failure empties FList, and SetValue and the destructor check it.
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  FList.PutVoid())) ||
        !FList || FAILED(FList->HrInit()))
        FList.Reset();
}

TTaskbarProgress::~TTaskbarProgress()
{
    if (FList) FList->SetProgressState(FWindow, TBPF_NOPROGRESS);
}

void TTaskbarProgress::SetValue(unsigned long long done, unsigned long long total)
{
    if (!FList) return;
    // A total of 0 becomes 1, so done = 0 over total = 0 shows an empty bar.
    FList->SetProgressValue(FWindow, done, total ? total : 1);
}
