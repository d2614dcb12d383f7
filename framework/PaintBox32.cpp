/*
 * Runs a child window whose pixels come from a 32-bit back buffer. WindowProc finds the object
 * through the pointer it stores at WM_NCCREATE and hands each message to Dispatch. WM_SIZE resizes
 * the buffer and runs the owner's OnResize. If no handler is set yet, the resize is marked pending
 * and runs at the next paint or SetBounds. WM_PAINT only copies the buffer. An exception from
 * dispatch stops in WindowProc and goes to OnException, or else to ShowCurrentException.
 */
#include "framework/PaintBox32.h"

#include "framework/Dialogs.h"

namespace {

// GetClassInfoExW finds an earlier registration by name and returns early, so only the first
// Create registers the class.
void RegisterPaintBoxClass(WNDPROC proc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), TPaintBox32::ClassName(), &wc)) return;
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    wc.hbrBackground = nullptr;   // the buffer covers everything; no erase
    wc.lpszClassName = TPaintBox32::ClassName();
    ::RegisterClassExW(&wc);
}

} // namespace

// DestroyWindow delivers WM_NCDESTROY through WindowProc while the object is still alive, which
// clears FHandle and the stored pointer.
TPaintBox32::~TPaintBox32()
{
    if (FHandle) ::DestroyWindow(FHandle);
}

// `this` travels as the creation parameter. Messages that arrive before WM_NCCREATE find no stored
// pointer and go to DefWindowProcW.
HWND TPaintBox32::Create(HWND parent, int x, int y, int w, int h)
{
    RegisterPaintBoxClass(&TPaintBox32::WindowProc);
    HWND wnd = ::CreateWindowExW(0, ClassName(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, w, h, parent,
                                 nullptr, ::GetModuleHandleW(nullptr), this);
    // WindowProc has already set FHandle during creation. The window is then put at the bottom of
    // the sibling order, so controls created over it are drawn above it.
    if (!wnd) return nullptr;
    ::SetWindowPos(wnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // If a WM_SIZE during creation already sized the buffer, Resized sees the same size and
    // returns at once.
    Resized();   // the first size, in case creation sent no WM_SIZE
    return wnd;
}

void TPaintBox32::SetBounds(int x, int y, int w, int h)
{
    // SetWindowPos sends WM_SIZE synchronously, so Resized has run before the flush. The flush
    // then catches an OnResize that was set after the last sizing.
    if (!FHandle) return;
    ::SetWindowPos(FHandle, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    FlushPendingResize();
}

void TPaintBox32::EndUpdate()
{
    // Only the step to zero repaints. With two BeginUpdate calls, the first EndUpdate goes 2→1 and
    // the second goes 1→0 and calls Repaint. An unmatched EndUpdate leaves the count at 0.
    if (FUpdateCount > 0 && --FUpdateCount == 0) Repaint();
}

void TPaintBox32::Repaint()
{
    // InvalidateRect without erase plus UpdateWindow sends WM_PAINT directly, so the window is
    // painted before Repaint returns.
    if (!FHandle || FUpdateCount > 0) return;
    ::InvalidateRect(FHandle, nullptr, FALSE);
    ::UpdateWindow(FHandle);
}

void TPaintBox32::Resized()
{
    if (!FHandle) return;
    RECT rc{};
    ::GetClientRect(FHandle, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // A move without a size change sends WM_SIZE with the same size, and this check makes it a
    // no-op. FSized is cleared at WM_NCDESTROY, so a recreated window always resizes.
    if (FSized && w == FBuffer.Width() && h == FBuffer.Height()) return;
    FSized = true;
    // SetSize may throw. Under WindowProc the throw is reported; when called from Create it
    // reaches Create's caller.
    FBuffer.SetSize(w, h, 0xFFFFFFFF);
    RunResizeHandler();
    ::InvalidateRect(FHandle, nullptr, FALSE);
}

void TPaintBox32::RunResizeHandler()
{
    // The pending flag is cleared whenever a handler exists, even if that handler then throws.
    FResizePending = !OnResize;
    if (FResizePending) return;
    const int depth = FUpdateCount;
    try {
        OnResize();
    } catch (...) {
        FUpdateCount = depth;   // a handler that failed between Begin and End must not freeze the window
        ReportException(std::current_exception());
    }
}

void TPaintBox32::ReportException(std::exception_ptr error)
{
    // Without a handler, the exception is rethrown so that ShowCurrentException runs inside a
    // catch block with it as the current exception.
    if (OnException) {
        OnException(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (...) {
        ShowCurrentException();
    }
}

void TPaintBox32::FlushPendingResize()
{
    if (FResizePending && OnResize) {
        RunResizeHandler();
        ::InvalidateRect(FHandle, nullptr, FALSE);
    }
}

void TPaintBox32::PaintTo(HDC dc)
{
    RECT rc{};
    ::GetClientRect(FHandle, &rc);
    // The buffer can be smaller than the client area, for example while no resize has succeeded.
    const int w = FBuffer.Width(), h = FBuffer.Height();
    if (w > 0 && h > 0) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;   // top-down rows, as the buffer holds them
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        ::StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, FBuffer.Bits(), &bi, DIB_RGB_COLORS, SRCCOPY);
    }
    // Any part the buffer does not cover (never, once OnResize has run) gets the dialog colour.
    HBRUSH face = ::GetSysColorBrush(COLOR_BTNFACE);
    // Example: client 300×200 and buffer 250×150. The right strip covers x 250..300 over the full
    // height, and the bottom strip covers y 150..200 over x 0..250.
    if (rc.right > w) {
        RECT r{w, 0, rc.right, rc.bottom};
        ::FillRect(dc, &r, face);
    }
    if (rc.bottom > h) {
        // Capping the bottom strip at the client width keeps it from overlapping the right strip,
        // so each pixel is filled once.
        RECT r{0, h, w < rc.right ? w : rc.right, rc.bottom};
        ::FillRect(dc, &r, face);
    }
}

LRESULT CALLBACK TPaintBox32::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TPaintBox32* self = nullptr;
    if (msg == WM_NCCREATE) {
        // At WM_NCCREATE, lParam is the CREATESTRUCTW whose lpCreateParams is the `this` passed by
        // Create.
        self = static_cast<TPaintBox32*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->FHandle = wnd;
        ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<TPaintBox32*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcW(wnd, msg, wParam, lParam);
    // WM_NCDESTROY is the last message. Clearing the pointer keeps any later message away from the
    // object.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
        self->FHandle = nullptr;
        self->FSized = false;
        return ::DefWindowProcW(wnd, msg, wParam, lParam);
    }
    // Painting and resizing (the buffer, the owner's handler) may fail: the failure goes to the
    // top-level handler and never crosses this window procedure.
    try {
        return self->Dispatch(msg, wParam, lParam);
    } catch (...) {
        self->ReportException(std::current_exception());
        // A message whose handling threw is answered with 0.
        return 0;
    }
}

LRESULT TPaintBox32::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND:
        // A nonzero result tells the system that the background is already erased.
        return 1;   // WM_PAINT covers every pixel
    case WM_SIZE:
        Resized();
        return 0;
    case WM_PAINT: {
        // The pending resize runs before BeginPaint, so the buffer is composed before it is
        // copied.
        FlushPendingResize();
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(FHandle, &ps);
        // EndPaint runs in the destructor even when PaintTo throws. This validates the region, so
        // WM_PAINT is not sent again and again.
        struct TEnd {
            HWND Wnd;
            PAINTSTRUCT* Ps;
            ~TEnd() { ::EndPaint(Wnd, Ps); }
        } end{FHandle, &ps};
        if (dc) PaintTo(dc);
        return 0;
    }
    case WM_PRINTCLIENT:
        FlushPendingResize();
        // For WM_PRINTCLIENT, wParam is the target device context.
        PaintTo(reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return ::DefWindowProcW(FHandle, msg, wParam, lParam);
    }
}
