#include "framework/Buttons.h"

#include <wincodec.h>

#include <algorithm>

#include "framework/portable/Error.h"

namespace {

// Decodes a PNG resource into a premultiplied 32-bit DIB section (for AlphaBlend).
BitmapHandle LoadPngBitmap(const wchar_t* name, SIZE& size)
{
    std::string data = LoadResourceData(name);
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, factory.PutVoid())))
        throw EOleError(L"Windows Imaging Component is not available");
    ComPtr<IWICStream> stream;
    factory->CreateStream(stream.Put());
    if (!stream || FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(data.data()), DWORD(data.size()))))
        throw EOleError(L"Cannot read picture " + std::wstring(name));
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.Put())))
        throw EOleError(L"Cannot decode picture " + std::wstring(name));
    ComPtr<IWICBitmapFrameDecode> frame;
    decoder->GetFrame(0, frame.Put());
    ComPtr<IWICFormatConverter> converter;
    factory->CreateFormatConverter(converter.Put());
    if (!frame || !converter ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        throw EOleError(L"Cannot convert picture " + std::wstring(name));
    UINT w = 0, h = 0;
    converter->GetSize(&w, &h);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = LONG(w);
    bi.bmiHeader.biHeight = -LONG(h);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    BitmapHandle bmp(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp || FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, static_cast<BYTE*>(bits))))
        throw EOleError(L"Cannot copy picture " + std::wstring(name));
    size = SIZE{LONG(w), LONG(h)};
    return bmp;
}

// The buttons that are the default button of their window.
std::vector<TGlyphButton*>& DefaultButtons()
{
    static std::vector<TGlyphButton*> buttons;
    return buttons;
}

bool IsGlyphButton(HWND wnd)
{
    wchar_t cls[16]{};
    ::GetClassNameW(wnd, cls, 16);
    if (_wcsicmp(cls, L"Button") != 0) return false;
    for (TGlyphButton* b : DefaultButtons())
        if (b->Handle() == wnd) return true;
    return (::GetWindowLongW(wnd, GWL_STYLE) & 0x0F) == BS_OWNERDRAW;
}

void DrawAlphaBitmap(HDC dc, HBITMAP bmp, SIZE size, int x, int y)
{
    MemoryDC mem(dc);
    SelectGuard sel(mem.Get(), bmp);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::GdiAlphaBlend(dc, x, y, size.cx, size.cy, mem.Get(), 0, 0, size.cx, size.cy, bf);
}

}  // namespace


TGlyphButton::TGlyphButton(TWinContainer* parent, const std::wstring& caption, const wchar_t* glyph)
    : TControl(parent)
{
    if (glyph) {
        FGlyph = LoadPngBitmap(glyph, FGlyphSize);
        std::wstring grey = std::wstring(glyph) + L"_GREY";
        SIZE greySize{};
        FGlyphGrey = LoadPngBitmap(grey.c_str(), greySize);
    }
    CreateHandle(L"BUTTON", caption, WS_TABSTOP | BS_OWNERDRAW | BS_PUSHBUTTON, 0);
}

TGlyphButton::~TGlyphButton() { SetDefault(false); }

void TGlyphButton::SetDefault(bool value)
{
    auto& all = DefaultButtons();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    FDefault = value;
    if (value) all.push_back(this);
    Invalidate();
}

bool TGlyphButton::DrawnAsDefault() const
{
    HWND focus = ::GetFocus();
    if (focus == FHandle) return true;
    if (!FDefault) return false;
    // Another button of the same window with the focus takes the part of the default button.
    return !(focus && focus != FHandle && IsGlyphButton(focus) &&
             ::GetAncestor(focus, GA_ROOT) == ::GetAncestor(FHandle, GA_ROOT));
}

void TGlyphButton::SetPicture(const wchar_t* resourceName)
{
    FGlyph = LoadPngBitmap(resourceName, FGlyphSize);
    FPicture = true;
    Invalidate();
}

void TGlyphButton::Click()
{
    if (FEnabled && ::IsWindowEnabled(FHandle) && OnClick) OnClick();
}

bool TGlyphButton::HandleCommand(WORD code)
{
    if (code == BN_CLICKED) {
        Click();
        return true;
    }
    return false;
}

LRESULT TGlyphButton::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        if (!FHot && HotTrack) {
            FHot = true;
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, FHandle, 0};
            ::TrackMouseEvent(&tme);
            Invalidate();
        }
        break;
    case WM_MOUSELEAVE:
        FHot = false;
        Invalidate();
        break;
    case WM_GETDLGCODE:
        // The button with the focus is the one Enter presses, as the dialog keyboard interface
        // asks it.
        return DLGC_BUTTON | (::GetFocus() == FHandle ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
        // The dialog keyboard interface marks the default push button by its style when the
        // focus moves; the button stays drawn by us (its default look follows the focus).
        wp = (wp & ~WPARAM(BS_TYPEMASK)) | BS_OWNERDRAW;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        LRESULT r = DefaultProc(msg, wp, lp);
        // The default buttons show whether Enter would press them.
        Invalidate();
        for (TGlyphButton* b : DefaultButtons())
            if (b != this) b->Invalidate();
        return r;
    }
    }
    return DefaultProc(msg, wp, lp);
}

bool TGlyphButton::HandleDrawItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    bool pressed = (item.itemState & ODS_SELECTED) != 0;
    bool disabled = (item.itemState & ODS_DISABLED) != 0 || !FEnabled;
    bool focused = (item.itemState & ODS_FOCUS) != 0;

    if (FPicture) {
        DrawPictureFace(dc, rc, pressed, focused);
        return true;
    }
    DrawFace(dc, rc, disabled, focused);
    DrawCaption(dc, rc, pressed, disabled);
    if (focused && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT fr = rc;
        ::InflateRect(&fr, -3, -3);
        ::DrawFocusRect(dc, &fr);
    }
    return true;
}

void TGlyphButton::DrawPictureFace(HDC dc, const RECT& rc, bool pressed, bool focused)
{
    // A picture button: a plain face with the picture at its bottom, centred.
    ::FillRect(dc, &rc, BackgroundBrush());
    if (FGlyph) {
        int x = (rc.right - rc.left - FGlyphSize.cx) / 2 + (pressed ? 1 : 0);
        int y = rc.bottom - FGlyphSize.cy - 1 + (pressed ? 1 : 0);
        DrawAlphaBitmap(dc, FGlyph.Get(), FGlyphSize, x, y);
    }
    // The edge: the hot colour under the mouse, the highlight colour (two pixels) with the
    // focus, so that the keyboard user sees which picture Enter or Space would choose.
    bool hasFocus = focused || ::GetFocus() == FHandle;
    COLORREF edge = FHot ? HotColor : hasFocus ? HighlightColor : SysColor(COLOR_BTNSHADOW);
    BrushHandle edgeBrush(::CreateSolidBrush(pressed ? FrameColor : edge));
    ::FrameRect(dc, &rc, edgeBrush.Get());
    if (hasFocus && !pressed) {
        RECT inner = rc;
        ::InflateRect(&inner, -1, -1);
        ::FrameRect(dc, &inner, edgeBrush.Get());
    }
}

void TGlyphButton::DrawFace(HDC dc, const RECT& rc, bool disabled, bool focused)
{
    // The frame: grey when disabled, the hot colour under the mouse, the highlight colour with
    // the focus, heavy in the frame colour for the default button, else thin in the frame colour.
    bool asDefault = !disabled && DrawnAsDefault();
    COLORREF frame = disabled ? SysColor(COLOR_GRAYTEXT)
                     : FHot   ? HotColor
                     : focused || ::GetFocus() == FHandle ? HighlightColor
                              : FrameColor;
    bool heavy = !disabled && (FHot || asDefault);
    BrushHandle face(::CreateSolidBrush(FHot && !disabled ? RGB(255, 244, 214) : FaceColor));
    BrushHandle back(::CreateSolidBrush(Color()));
    ::FillRect(dc, &rc, back.Get());
    PenHandle pen(::CreatePen(PS_SOLID, 1, frame));
    SelectGuard p(dc, pen.Get());
    SelectGuard b(dc, face.Get());
    ::RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, 5, 5);
    if (heavy) {
        RECT inner = rc;
        ::InflateRect(&inner, -1, -1);
        SelectGuard nb(dc, ::GetStockObject(NULL_BRUSH));
        ::RoundRect(dc, inner.left, inner.top, inner.right, inner.bottom, 4, 4);
    }
}

void TGlyphButton::DrawCaption(HDC dc, const RECT& rc, bool pressed, bool disabled)
{
    // The glyph and the text side by side, centred together.
    std::wstring text = Text();
    SelectGuard f(dc, FontHandle());
    SIZE ts{};
    ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &ts);
    int gap = FGlyph ? 6 : 0;
    int contentW = ts.cx + (FGlyph ? FGlyphSize.cx + gap : 0);
    int x = rc.left + (rc.right - rc.left - contentW) / 2 + (pressed ? 1 : 0);
    int cy = (rc.top + rc.bottom) / 2 + (pressed ? 1 : 0);
    if (FGlyph) {
        DrawAlphaBitmap(dc, disabled && FGlyphGrey ? FGlyphGrey.Get() : FGlyph.Get(), FGlyphSize, x,
                        cy - FGlyphSize.cy / 2);
        x += FGlyphSize.cx + gap;
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, disabled ? SysColor(COLOR_GRAYTEXT) : TextColor());
    RECT tr{x, rc.top, x + ts.cx + 2, rc.bottom};
    if (pressed) ::OffsetRect(&tr, 0, 0);
    ::DrawTextW(dc, text.c_str(), int(text.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
