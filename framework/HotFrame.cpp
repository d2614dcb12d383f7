#include "framework/HotFrame.h"

bool THotFrame::Handle(HWND wnd, UINT msg, WPARAM, LPARAM, const std::function<LRESULT()>& def, LRESULT& result)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        if (!FHot) {
            FHot = true;
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, wnd, 0};
            ::TrackMouseEvent(&tme);
            ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        }
        return false;
    case WM_MOUSELEAVE:
        FHot = false;
        ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return false;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        result = def();
        ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return true;
    case WM_NCPAINT:
    case WM_PAINT: {
        // The system paints first (scroll bars; an edit box paints its one-pixel border inside its
        // client area), then the outermost pixel of the window becomes our frame.
        result = def();
        HDC dc = ::GetWindowDC(wnd);
        RECT rc;
        ::GetWindowRect(wnd, &rc);
        ::OffsetRect(&rc, -rc.left, -rc.top);
        bool hot = FHot || ::GetFocus() == wnd;
        COLORREF frame = hot ? HotFrameColor : (FrameColor == kParentColor ? SysColor(COLOR_BTNSHADOW) : FrameColor);
        BrushHandle brush(::CreateSolidBrush(frame));
        ::FrameRect(dc, &rc, brush.Get());
        ::ReleaseDC(wnd, dc);
        return true;
    }
    }
    return false;
}
