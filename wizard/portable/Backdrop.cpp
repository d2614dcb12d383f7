#include "wizard/portable/Backdrop.h"

#include <cassert>

void ComposeBackdrop(TBitmap32& buffer, const TBackdropPictures& p, int W, int H)
{
    assert(p.BG && p.Panels && p.Logo && p.TitleL && p.TitleR && p.TitleM && p.Title);
    if (buffer.Width() != W || buffer.Height() != H) buffer.SetSize(W, H);

    // Tiles, row by row from the top, each row from the left; the last row and column start
    // at or before the edge and are clipped.
    const int tileW = p.BG->Width();
    const int tileH = p.BG->Height();
    if (tileW > 0 && tileH > 0) {
        for (long long y = 0; y <= H; y += tileH)
            for (long long x = 0; x <= W; x += tileW)
                buffer.Draw(*p.BG, static_cast<int>(x), static_cast<int>(y));
    }

    // The title strip: left end, right end at the right edge, one-pixel middle columns between.
    buffer.Draw(*p.TitleL, 0, 0);
    const int xr = W - p.TitleR->Width();
    buffer.Draw(*p.TitleR, xr, 0);
    for (int x = p.TitleL->Width(); x <= xr - 1; ++x) buffer.Draw(*p.TitleM, x, 0);

    buffer.Draw(*p.Logo, p.TitleL->Width() - kLogoIndent, kLogoTop);
    buffer.Draw(*p.Title, (W - p.Title->Width()) / 2, kTitleTop);   // C++ division: toward zero
    buffer.Draw(*p.Panels, kPanelsLeft, kPanelsTop);
}

std::uint32_t BackdropControlColor(const TBitmap32& title)
{
    return Color32ToControlColor(title.Pixel(0, 0));
}
