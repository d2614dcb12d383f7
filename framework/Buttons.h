#pragma once
// The push button of the framework, drawn by us.
#include "framework/ControlBase.h"

// A button with a 16 x 16 glyph, a frame and face colour, hot tracking and a grey glyph when
// disabled. Picture buttons show a larger picture at their bottom and no caption.
class TGlyphButton : public TControl {
public:
    TGlyphButton(TWinContainer* parent, const std::wstring& caption, const wchar_t* glyph = nullptr);
    TNotifyEvent OnClick;
    void Click();                    // as if the user clicked it (only when enabled)
    void SetPicture(const wchar_t* resourceName);   // a picture instead of a glyph

    ~TGlyphButton() override;

    COLORREF FrameColor = RGB(0, 60, 116);
    COLORREF FaceColor = RGB(244, 244, 240);
    COLORREF HotColor = RGB(255, 199, 60);
    COLORREF HighlightColor = SysColor(COLOR_HIGHLIGHT);   // the frame while the button has the focus
    bool HotTrack = true;
    bool ShowFrame = true;

    // The default button of its window: drawn with a heavy frame while no other button has the
    // focus (Enter then presses it). A button with the focus is always the one Enter presses.
    void SetDefault(bool value);
    bool Default() const { return FDefault; }
    // True when Enter would press this button now: it has the focus, or it is the default button
    // and no other button has the focus.
    bool DrawnAsDefault() const;

    bool HandleCommand(WORD code) override;
    bool HandleDrawItem(const DRAWITEMSTRUCT& item) override;

protected:
    LRESULT SubclassProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void DrawPictureFace(HDC dc, const RECT& rc, bool pressed, bool focused);
    void DrawFace(HDC dc, const RECT& rc, bool disabled, bool focused);
    void DrawCaption(HDC dc, const RECT& rc, bool pressed, bool disabled);

    bool FDefault = false;
    BitmapHandle FGlyph;       // premultiplied 32-bit
    BitmapHandle FGlyphGrey;
    SIZE FGlyphSize{};
    bool FPicture = false;
    bool FHot = false;
};
