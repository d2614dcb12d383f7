#pragma once
// Composition of the main window's backdrop: the tiled background, the title strip with its
// rounded ends, the logo, the title picture and the panel picture with the two recesses in which
// the information panel and the page control sit.
#include "framework/portable/Bitmap32.h"

// The seven pictures of the backdrop, owned by the main window.
struct TBackdropPictures {
    const TBitmap32* BG = nullptr;      // "BACKGROUND": the tile
    const TBitmap32* Panels = nullptr;  // "MAIN": frame with the two recessed panels
    const TBitmap32* Logo = nullptr;    // "LOGO"
    const TBitmap32* TitleL = nullptr;  // "TITLE_PNL_L": left end of the title strip
    const TBitmap32* TitleR = nullptr;  // "TITLE_PNL_R": right end of the title strip
    const TBitmap32* TitleM = nullptr;  // "TITLE_PNL_M": one column of the strip's middle
    const TBitmap32* Title = nullptr;   // "TITLE": description and product name
};

struct TControlRect {
    int Left, Top, Width, Height;
};

// Fixed places of the two controls inside the recesses of the panel picture.
inline constexpr TControlRect kInfoDocumentRect{16, 110, 282, 441};
inline constexpr TControlRect kInsatallPagesRect{320, 110, 619, 441};

// Where the panel picture and the logo go; fixed whatever the window's size.
inline constexpr int kPanelsLeft = -3;
inline constexpr int kPanelsTop = 95;
inline constexpr int kLogoTop = 15;
inline constexpr int kLogoIndent = 5;   // the logo starts this far left of the strip's left end
inline constexpr int kTitleTop = 20;

// Design size of the paint box (the main window's client area).
inline constexpr int kDesignWidth = 954;
inline constexpr int kDesignHeight = 579;

// Sizes the buffer to W x H and composes the backdrop into it. Every picture must be set;
// an empty tile is skipped rather than looping forever.
void ComposeBackdrop(TBitmap32& buffer, const TBackdropPictures& pictures, int W, int H);

// The colour of the two controls: the title picture's top-left pixel as 0x00BBGGRR.
std::uint32_t BackdropControlColor(const TBitmap32& title);
