#pragma once
// A child window that shows a 32-bit back buffer. The owner composes into Buffer() from
// OnResize, which runs whenever the window's size changes and once when it is first sized;
// WM_PAINT only copies the buffer to the screen, so repaints never flicker.
// The window sits at the bottom of its siblings' order and clips them (WS_CLIPSIBLINGS), so
// controls placed over it stay visible.
#include <windows.h>

#include <exception>
#include <functional>

#include "framework/portable/Bitmap32.h"

class TPaintBox32 {
public:
    TPaintBox32() = default;
    TPaintBox32(const TPaintBox32&) = delete;
    TPaintBox32& operator=(const TPaintBox32&) = delete;
    ~TPaintBox32();

    // Creates the window as a visible child of `parent`. OnResize runs during this call once the
    // window has its size; when it is set only later, it runs before the first paint (or at the
    // next SetBounds) instead.
    HWND Create(HWND parent, int x, int y, int w, int h);
    HWND Handle() const { return FHandle; }
    void SetBounds(int x, int y, int w, int h);

    // The back buffer; it has the window's client size when OnResize runs.
    TBitmap32& Buffer() { return FBuffer; }
    const TBitmap32& Buffer() const { return FBuffer; }

    // Between BeginUpdate and the matching EndUpdate nothing is repainted; the last EndUpdate
    // repaints the whole window once.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    // Invalidates the window and paints it at once.
    void Repaint();

    // Called after the buffer was resized to the new client size.
    std::function<void()> OnResize;
    // An exception that leaves OnResize or the painting stops at the window procedure and is
    // handed here; without a handler it goes to the application's top-level handler (exceptions
    // never cross a window procedure).
    std::function<void(std::exception_ptr)> OnException;
    // Runs OnResize again (the composition changed), under the same guard.
    void Recompose()
    {
        RunResizeHandler();
        if (FHandle) ::InvalidateRect(FHandle, nullptr, FALSE);
    }

    static const wchar_t* ClassName() { return L"TPaintBox32"; }

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
    void Resized();
    void RunResizeHandler();
    void FlushPendingResize();
    void PaintTo(HDC dc);
    void ReportException(std::exception_ptr error);

    HWND FHandle = nullptr;
    TBitmap32 FBuffer;
    int FUpdateCount = 0;
    bool FSized = false;
    bool FResizePending = false;   // sized while no OnResize was set
};
