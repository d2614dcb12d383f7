#pragma once
// The monitor on which the program shows its windows and the factor by which the display's
// logical resolution differs from 96 pixels per inch.
#include <windows.h>

#include <cstdint>
#include <vector>

// One monitor of the screen: its full bounds.
struct TMonitorInfo {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

class TScreenInfo {
public:
    TScreenInfo();

    TMonitorInfo Monitors(int index) const { return GetMonitor(index); }
    TMonitorInfo GetMonitor(int index) const;
    HCURSOR Cursor() const { return FCursor; }
    void SetCursor(HCURSOR cursor);

    int MonitorCount = 0;
    int WorkAreaWidth = 0;
    int WorkAreaHeight = 0;
    int MonitorNumber = 0;
    int Width = 0;
    int PixelsPerInch = 0;
    double ScaleFactor = 0.0;
    int Height = 0;

    // The system's current monitors, the primary one first.
    static std::vector<TMonitorInfo> EnumMonitors();

private:
    HCURSOR FCursor = nullptr;
};

// The process's instance; created by the program's main block, never freed.
extern TScreenInfo* ScreenInfo;

void SelectMonitor(std::uint8_t Index);
