#include "ui/ScreenMonitorManager.h"

TScreenInfo* ScreenInfo = nullptr;

namespace {
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto* list = reinterpret_cast<std::vector<TMonitorInfo>*>(data);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (::GetMonitorInfoW(monitor, &mi)) {
        TMonitorInfo info{mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
                          mi.rcMonitor.bottom - mi.rcMonitor.top};
        if (mi.dwFlags & MONITORINFOF_PRIMARY)
            list->insert(list->begin(), info);
        else
            list->push_back(info);
    }
    return TRUE;
}
}  // namespace

std::vector<TMonitorInfo> TScreenInfo::EnumMonitors()
{
    std::vector<TMonitorInfo> list;
    ::EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&list));
    if (list.empty())
        list.push_back(TMonitorInfo{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
    return list;
}

TScreenInfo::TScreenInfo()
{
    FCursor = ::GetCursor();
    MonitorCount = int(EnumMonitors().size());
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    WorkAreaWidth = work.right - work.left;
    WorkAreaHeight = work.bottom - work.top;
    Width = ::GetSystemMetrics(SM_CXSCREEN);
    Height = ::GetSystemMetrics(SM_CYSCREEN);
    HDC dc = ::GetDC(nullptr);
    PixelsPerInch = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
}

TMonitorInfo TScreenInfo::GetMonitor(int index) const
{
    auto list = EnumMonitors();
    if (index < 0 || size_t(index) >= list.size()) index = 0;
    return list[size_t(index)];
}

void TScreenInfo::SetCursor(HCURSOR cursor)
{
    FCursor = cursor;
    ::SetCursor(cursor);
}

void SelectMonitor(std::uint8_t Index)
{
    if (!ScreenInfo) return;
    int count = int(TScreenInfo::EnumMonitors().size());
    ScreenInfo->MonitorNumber = int(Index) <= count - 1 ? int(Index) : 0;
    TMonitorInfo m = ScreenInfo->Monitors(ScreenInfo->MonitorNumber);
    ScreenInfo->WorkAreaWidth = m.Width;
    ScreenInfo->WorkAreaHeight = m.Height;
    ScreenInfo->Width = m.Width;
    ScreenInfo->Height = m.Height;
    ScreenInfo->ScaleFactor = ScreenInfo->PixelsPerInch / 96.0;
}
