#include "ui/ScreenMonitorManager.h"

TmyScreen* myScreen = nullptr;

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

std::vector<TMonitorInfo> TmyScreen::EnumMonitors()
{
    std::vector<TMonitorInfo> list;
    ::EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&list));
    if (list.empty())
        list.push_back(TMonitorInfo{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
    return list;
}

TmyScreen::TmyScreen()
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

TMonitorInfo TmyScreen::GetMonitor(int index) const
{
    auto list = EnumMonitors();
    if (index < 0 || size_t(index) >= list.size()) index = 0;
    return list[size_t(index)];
}

void TmyScreen::SetCursor(HCURSOR cursor)
{
    FCursor = cursor;
    ::SetCursor(cursor);
}

void SelectMonitor(std::uint8_t Index)
{
    if (!myScreen) return;
    int count = int(TmyScreen::EnumMonitors().size());
    myScreen->Monitornumber = int(Index) <= count - 1 ? int(Index) : 0;
    TMonitorInfo m = myScreen->Monitors(myScreen->Monitornumber);
    myScreen->WorkAreaWidth = m.Width;
    myScreen->WorkAreaHeight = m.Height;
    myScreen->Width = m.Width;
    myScreen->Height = m.Height;
    myScreen->ScaleKoef = myScreen->PixelsPerInch / 96.0;
}
