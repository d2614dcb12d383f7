/*
 * Each TTimer calls SetTimer on its owner's window, using its own address as the timer id.
 * TimerProc turns the id back into the object. A tick calls OnTimer only while the timer is
 * enabled. An exception from OnTimer is shown and goes no further.
 */
#include "framework/Timer.h"

#include "framework/Dialogs.h"

TTimer::TTimer(TWinContainer* owner, UINT interval) : FWnd(owner->Handle()), FInterval(interval) {}

TTimer::~TTimer()
{
    // The owner window may already be gone, and its timers with it.
    if (FEnabled && ::IsWindow(FWnd)) ::KillTimer(FWnd, reinterpret_cast<UINT_PTR>(this));
}

void TTimer::SetEnabled(bool enabled)
{
    if (FEnabled == enabled) return;
    FEnabled = enabled;
    if (enabled)
        Restart();
    else
        ::KillTimer(FWnd, reinterpret_cast<UINT_PTR>(this));
}

void TTimer::SetInterval(UINT ms)
{
    FInterval = ms;
    if (FEnabled) Restart();
}

// SetTimer with an id already in use replaces that timer, so a new interval starts counting from
// now.
void TTimer::Restart()
{
    ::SetTimer(FWnd, reinterpret_cast<UINT_PTR>(this), FInterval, TimerProc);
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    auto* self = reinterpret_cast<TTimer*>(id);
    try {
        if (self->FEnabled && self->OnTimer) self->OnTimer();
    } catch (...) {
        ShowCurrentException();
    }
}
