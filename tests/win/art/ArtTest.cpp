// The program's pictures as the resources carry them, and the paint box that shows the backdrop.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>

#include "framework/Handles.h"
#include "framework/PaintBox32.h"
#include "framework/Picture.h"
#include "framework/portable/Error.h"
#include "resources/ResourceIds.h"
#include "wizard/portable/Backdrop.h"

namespace {

// The pixel size one named picture resource must decode to.
struct PictureSize {
    const wchar_t* Name;
    int Width, Height;
};

// Every picture resource by name; a picture missing from this table goes unchecked by the loop
// below.
const PictureSize kPictures[] = {
    {L"BACKGROUND", 128, 128},     {L"MAIN", 958, 472},           {L"LOGO", 72, 70},
    {L"TITLE_PNL_L", 22, 100},     {L"TITLE_PNL_R", 22, 100},     {L"TITLE_PNL_M", 1, 100},
    {L"TITLE", 500, 66},           {L"GLYPH_CANCEL", 16, 16},     {L"GLYPH_CANCEL_GREY", 16, 16},
    {L"GLYPH_NEXT", 16, 16},       {L"GLYPH_NEXT_GREY", 16, 16},  {L"GLYPH_BACK", 16, 16},
    {L"GLYPH_BACK_GREY", 16, 16},  {L"GLYPH_INSTALL", 16, 16},    {L"GLYPH_INSTALL_GREY", 16, 16},
    {L"GLYPH_EXIT", 16, 16},       {L"GLYPH_EXIT_GREY", 16, 16},  {L"GLYPH_OK", 16, 16},
    {L"GLYPH_OK_GREY", 16, 16},    {L"REG_TORVANE1", 117, 117},   {L"REG_TORVANE2", 175, 117},
    {L"REG_VIEWONLY", 175, 117},   {L"REG_BPLAB", 117, 117},
};

// Pixels are 0xAARRGGBB, so the top byte is alpha; all must be 0xFF, meaning loading left no
// transparency.
bool AllOpaque(const TBitmap32& b)
{
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if ((b.Pixel(x, y) >> 24) != 0xFF) return false;
    return true;
}

} // namespace

TEST(Pictures, EveryResourceDecodesToItsSizeAndIsOpaque)
{
    // Kept alive for the whole loop, since each LoadPicture call decodes within it.
    ComInit com;
    for (const PictureSize& p : kPictures) {
        TBitmap32 b;
        // The name is widened byte by byte for the failure message, which is right only for ASCII
        // names like these.
        ASSERT_NO_THROW(LoadPicture(b, nullptr, p.Name)) << std::string(p.Name, p.Name + wcslen(p.Name));
        EXPECT_EQ(b.Width(), p.Width);
        EXPECT_EQ(b.Height(), p.Height);
        EXPECT_TRUE(AllOpaque(b));
    }
}

TEST(Pictures, TitleSetsTheControlColourAndCornersTurnWhite)
{
    ComInit com;
    TBitmap32 title, panels, glyph;
    LoadPicture(title, nullptr, L"TITLE");
    // The title's top-left pixel as 0xAARRGGBB: red EC, green EC, blue EB.
    EXPECT_EQ(title.Pixel(0, 0), 0xFFECECEBu);
    // BackdropControlColor gives a COLORREF, laid out 0x00BBGGRR, so the same colour reads
    // 0x00EBECEC; the next line confirms it with RGB(236, 236, 235).
    EXPECT_EQ(BackdropControlColor(title), 0x00EBECECu);
    EXPECT_EQ(BackdropControlColor(title), static_cast<std::uint32_t>(RGB(236, 236, 235)));

    // The panel picture's corners are transparent: after loading they are white.
    LoadPicture(panels, nullptr, L"MAIN");
    EXPECT_EQ(panels.Pixel(0, 0), 0xFFFFFFFFu);
    // 957, 471 is the bottom-right pixel of the 958 by 472 picture.
    EXPECT_EQ(panels.Pixel(957, 471), 0xFFFFFFFFu);
    // ...while the recesses, where the two controls sit, have the control colour.
    EXPECT_EQ(panels.Pixel(kInfoDocumentRect.Left + 100 - kPanelsLeft, kInfoDocumentRect.Top + 200 - kPanelsTop),
              0xFFECECEBu);
    // Points inside the two control rectangles, moved from window coordinates into the picture's
    // by subtracting the panels' offset.
    EXPECT_EQ(panels.Pixel(kInsatallPagesRect.Left + 300 - kPanelsLeft, kInsatallPagesRect.Top + 200 - kPanelsTop),
              0xFFECECEBu);

    // A glyph's transparent corner is white too.
    LoadPicture(glyph, nullptr, L"GLYPH_OK");
    EXPECT_EQ(glyph.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST(Pictures, MissingOrUndecodableResourceRaises)
{
    ComInit com;
    // A 3 by 3 bitmap in a marker colour, so the checks after the failures can show the target was
    // left as it was.
    TBitmap32 b(3, 3, 0x12345678);
    EXPECT_THROW(LoadPicture(b, nullptr, L"NO_SUCH_PICTURE"), EFOpenError);
    // The same failure again, caught as EError to check that its message names the missing
    // resource.
    try {
        LoadPicture(b, nullptr, L"NO_SUCH_PICTURE");
    } catch (const EError& e) {
        EXPECT_NE(e.Message().find(L"NO_SUCH_PICTURE"), std::wstring::npos);
    }
    EXPECT_EQ(b.Width(), 3);   // unchanged on failure
    EXPECT_EQ(b.Pixel(0, 0), 0x12345678u);

    // Raw data that is not a PNG image (the information document, when the program carries it).
    if (!::FindResourceW(nullptr, L"INFO", MAKEINTRESOURCEW(10))) GTEST_SKIP() << "no INFO resource";
    // Resource type 10 is RT_RCDATA; data found but not decodable raises EOleError, not the
    // EFOpenError of a missing name.
    EXPECT_THROW(LoadPicture(b, nullptr, L"INFO"), EOleError);
}

TEST(Pictures, ProgramIconHasItsSizes)
{
    for (int size : {16, 32, 48}) {
        // Each size is asked for on its own; the test then checks the width of the bitmap
        // GetIconInfo returns for it.
        HICON icon = static_cast<HICON>(
            ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAP bm{};
        ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, size);
        // GetIconInfo hands out bitmaps the caller owns, so both are deleted on every pass.
        if (info.hbmColor) ::DeleteObject(info.hbmColor);
        if (info.hbmMask) ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
}

// ---------------------------------------------------------------------------------------------
// The paint box.

namespace {

const wchar_t kHostClass[] = L"ArtTestHost";

// RegisterClassExW fails once the class exists; the result is ignored so that every Host can call
// this.
void RegisterHost()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kHostClass;
    ::RegisterClassExW(&wc);
}

// A visible top-level window that parents the paint box; WS_CLIPCHILDREN keeps its own painting
// off its children. The window is destroyed with the object.
struct Host {
    HWND Wnd;
    Host()
    {
        RegisterHost();
        Wnd = ::CreateWindowExW(0, kHostClass, L"art", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 10, 10,
                                400, 300, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    ~Host() { ::DestroyWindow(Wnd); }
};

// Dispatches everything queued for this thread, so pending paint and size messages run before
// pixels are read.
void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Renders the window's client area through WM_PRINTCLIENT into a 32-bit DIB and returns it.
TBitmap32 PrintClient(HWND wnd)
{
    RECT rc;
    ::GetClientRect(wnd, &rc);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = rc.right;
    // A negative height makes a top-down DIB, so row y starts at y * width in bits, as the copy
    // loop below assumes.
    bi.bmiHeader.biHeight = -rc.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    WindowDC screen(nullptr);
    BitmapHandle dib(::CreateDIBSection(screen.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    MemoryDC dc(screen.Get());
    TBitmap32 out(rc.right, rc.bottom);
    {
        // The DIB stays selected only within this block, so the guard ends before dc and dib are
        // released in reverse order.
        SelectGuard select(dc.Get(), dib.Get());
        ::SendMessageW(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
        ::GdiFlush();
        // The alpha byte is forced to 0xFF so the copy compares equal to the opaque Color32 values
        // the tests expect.
        const auto* px = static_cast<const std::uint32_t*>(bits);
        for (int y = 0; y < rc.bottom; ++y)
            for (int x = 0; x < rc.right; ++x) out.SetPixel(x, y, px[y * rc.right + x] | 0xFF000000u);
    }
    return out;
}

} // namespace

TEST(PaintBox32, ResizeHandlerRunsOnCreateAndOnEverySizeChange)
{
    Host host;
    TPaintBox32 box;
    std::vector<std::pair<int, int>> sizes;
    // Records the buffer's size at each call, so both the number of calls and the sizes can be
    // checked.
    box.OnResize = [&] { sizes.emplace_back(box.Buffer().Width(), box.Buffer().Height()); };
    ASSERT_NE(box.Create(host.Wnd, 0, 0, 200, 120), nullptr);
    EXPECT_EQ(::GetParent(box.Handle()), host.Wnd);
    EXPECT_TRUE(::GetWindowLongW(box.Handle(), GWL_STYLE) & WS_CLIPSIBLINGS);
    // Create already made one call, with the initial size.
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], std::make_pair(200, 120));

    box.SetBounds(0, 0, 300, 150);
    box.SetBounds(5, 5, 300, 150);   // moved, not resized
    // Moving to 5, 5 at the same size made no call.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1], std::make_pair(300, 150));

    // Erasing the background is left to WM_PAINT.
    WindowDC dc(box.Handle());
    EXPECT_EQ(::SendMessageW(box.Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.Get()), 0), 1);
}

TEST(PaintBox32, AHandlerSetAfterCreateStillRunsBeforeTheFirstPaint)
{
    Host host;
    TPaintBox32 box;
    ASSERT_NE(box.Create(host.Wnd, 0, 0, 64, 32), nullptr);
    int calls = 0;
    // Set after Create, which had no handler to call.
    box.OnResize = [&] {
        ++calls;
        box.Buffer().Fill(Color32(10, 200, 30));
    };
    box.SetBounds(0, 0, 64, 32);   // same size: the pending first call happens here
    EXPECT_EQ(calls, 1);
    const TBitmap32 shown = PrintClient(box.Handle());
    // Printing the window does not call the handler again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shown.Pixel(10, 10), Color32(10, 200, 30));
}

TEST(PaintBox32, PaintsItsBufferPixelForPixel)
{
    Host host;
    TPaintBox32 box;
    box.OnResize = [&] {
        TBitmap32& b = box.Buffer();
        box.BeginUpdate();
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, Color32(x * 4, y * 4, 0x80));
        box.EndUpdate();
    };
    ASSERT_NE(box.Create(host.Wnd, 0, 0, 60, 50), nullptr);
    const TBitmap32 shown = PrintClient(box.Handle());
    ASSERT_EQ(shown.Width(), 60);
    // Every seventh pixel in each direction is sampled.
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 60; x += 7) EXPECT_EQ(shown.Pixel(x, y), Color32(x * 4, y * 4, 0x80)) << x << "," << y;
}

// On the screen, the paint box shows its buffer and a sibling control placed over it stays visible.
TEST(PaintBox32, ScreenShowsBufferBelowSiblings)
{
    Host host;
    TPaintBox32 box;
    box.OnResize = [&] { box.Buffer().Fill(Color32(200, 30, 40)); };
    ASSERT_NE(box.Create(host.Wnd, 0, 0, 300, 200), nullptr);
    // A black rectangle over the middle of the box, created after it, from 100, 50 to 180, 110.
    HWND sibling = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 100, 50, 80, 60, host.Wnd,
                                     nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(sibling, nullptr);
    ::RedrawWindow(host.Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    ::Sleep(100);
    Pump();

    WindowDC dc(host.Wnd);
    const COLORREF bufferColour = RGB(200, 30, 40);
    EXPECT_EQ(::GetPixel(dc.Get(), 20, 20), bufferColour);
    EXPECT_EQ(::GetPixel(dc.Get(), 290, 190), bufferColour);
    // 140, 80 falls inside the sibling; the two points above lie outside it.
    EXPECT_NE(::GetPixel(dc.Get(), 140, 80), bufferColour);   // the sibling's area
}

TEST(PaintBox32, AFailingHandlerIsReportedAndDoesNotFreezeUpdates)
{
    Host host;
    TPaintBox32 box;
    std::exception_ptr seen;
    bool fail = true;
    // While fail is set, the handler throws between BeginUpdate and EndUpdate, leaving the update
    // open.
    box.OnResize = [&] {
        box.BeginUpdate();
        if (fail) throw std::runtime_error("compose failed");
        box.Buffer().Fill(Color32(1, 2, 3));
        box.EndUpdate();
    };
    // The handler's exception is handed here, so Create still returns a window.
    box.OnException = [&](std::exception_ptr e) { seen = e; };
    ASSERT_NE(box.Create(host.Wnd, 0, 0, 40, 40), nullptr);
    ASSERT_TRUE(seen);
    EXPECT_THROW(std::rethrow_exception(seen), std::runtime_error);

    fail = false;
    // The width changes to 41, so the handler runs again, this time to the end.
    box.SetBounds(0, 0, 41, 40);
    EXPECT_EQ(PrintClient(box.Handle()).Pixel(5, 5), Color32(1, 2, 3));
}

TEST(PaintBox32, DestroyedWithItsParentWithoutDanglingHandle)
{
    // The box outlives its parent window.
    TPaintBox32 box;
    {
        Host host;
        ASSERT_NE(box.Create(host.Wnd, 0, 0, 10, 10), nullptr);
    }
    // Destroying the parent also destroyed the box's window, and the box no longer keeps its
    // handle.
    EXPECT_EQ(box.Handle(), nullptr);
}
