/*
 * The timer keeps the owner's window handle taken at construction. Because its own address is the
 * timer id, copying is deleted.
 */
#pragma once
#include "framework/ControlBase.h"

// A timer whose events come through the form's message queue.
class TTimer {
public:
    // The interval is in milliseconds, as SetTimer takes it.
    explicit TTimer(TWinContainer* owner, UINT interval = 1000);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;
    void SetEnabled(bool enabled);
    bool Enabled() const { return FEnabled; }
    void SetInterval(UINT ms);
    UINT Interval() const { return FInterval; }
    TNotifyEvent OnTimer;

private:
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);
    void Restart();
    HWND FWnd;
    UINT FInterval;
    bool FEnabled = false;
};
