#pragma once
#include <functional>

#include "framework/ControlBase.h"

// The one-pixel frame of an edit or list box: the frame colour, or the hot colour while the mouse
// is over the box or it has the focus.
class THotFrame {
public:
    COLORREF FrameColor = kParentColor;             // kParentColor: the button-shadow colour
    COLORREF HotFrameColor = RGB(0, 128, 255);
    bool Hot() const { return FHot; }
    // Handles the frame's messages; true when the message was answered with result.
    bool Handle(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, const std::function<LRESULT()>& def, LRESULT& result);

private:
    bool FHot = false;
};
