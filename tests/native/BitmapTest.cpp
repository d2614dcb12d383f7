// The 32-bit bitmap: sizing, clipped copies and the blend over white.
#include <gtest/gtest.h>

#include <new>

#include <climits>

#include "framework/portable/Bitmap32.h"

namespace {

// A bitmap whose every pixel tells where it came from: 0xII XXX YYY (id, x, y).
TBitmap32 Marked(int id, int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, (TColor32(id) << 24) | (TColor32(x) << 12) | TColor32(y));
    return b;
}

TColor32 Mark(int id, int x, int y) { return (TColor32(id) << 24) | (TColor32(x) << 12) | TColor32(y); }

} // namespace

TEST(Bitmap32, SetSizeFillsAndRejectsNegativeSizes)
{
    TBitmap32 b;
    EXPECT_TRUE(b.Empty());
    b.SetSize(3, 2, 0xFF123456);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pixel(2, 1), 0xFF123456u);
    b.Fill(0x01020304);
    EXPECT_EQ(b.Pixel(0, 0), 0x01020304u);

    b.SetSize(-5, 10);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    b.SetSize(10, 0);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.PixelOr(0, 0, 7u), 7u);
}

// A size whose pixels cannot be held fails with an allocation error and leaves the bitmap as it
// was, so that a window that asked for it can still paint its old buffer.
TEST(Bitmap32, SizeTooLargeFailsAndKeepsTheBitmap)
{
    TBitmap32 b;
    b.SetSize(4, 3, 0xFF00FF00);
    EXPECT_THROW(b.SetSize(2147483647, 2147483647), std::bad_alloc);
    EXPECT_THROW(b.SetSize(32000, 32000), std::bad_alloc) << "4 GB of pixels, even where they could be had";
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.Pixel(3, 2), 0xFF00FF00u);
}

// Draw copies the overlapping part only, whichever edge it crosses, and leaves the rest alone.
TEST(Bitmap32, DrawClipsOnEverySide)
{
    const TBitmap32 src = Marked(1, 4, 3);
    struct Case {
        int x, y;
    };
    const Case cases[] = {{0, 0}, {-2, 0}, {0, -2}, {8, 3}, {9, 5}, {-3, -2}, {7, 4}, {-4, 0},
                          {10, 0}, {0, 6}, {-1, -1}};
    for (const Case& c : cases) {
        TBitmap32 dst(10, 6, 0xAAAAAAAA);
        dst.Draw(src, c.x, c.y);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                const int sx = x - c.x, sy = y - c.y;
                const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                EXPECT_EQ(dst.Pixel(x, y), inside ? Mark(1, sx, sy) : 0xAAAAAAAAu)
                    << "draw at " << c.x << "," << c.y << " pixel " << x << "," << y;
            }
    }
}

TEST(Bitmap32, DrawFarAwayOrEmptyDoesNothing)
{
    const TBitmap32 src = Marked(1, 4, 3);
    TBitmap32 dst(5, 5, 0x11111111);
    dst.Draw(src, INT_MAX, 0);
    dst.Draw(src, INT_MIN, INT_MIN);
    dst.Draw(src, 0, INT_MAX - 1);
    dst.Draw(TBitmap32(), 1, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.Pixel(x, y), 0x11111111u);

    TBitmap32 empty;
    empty.Draw(src, 0, 0);   // nothing to draw into
    EXPECT_TRUE(empty.Empty());
}

// Transparent parts become white, opaque parts stay, half-transparent ones mix with white.
TEST(Bitmap32, BlendOverWhite)
{
    struct Case {
        TColor32 in, out;
    };
    const Case cases[] = {
        {0x00000000, 0xFFFFFFFF},   // fully transparent black: white
        {0x00FF0000, 0xFFFFFFFF},   // fully transparent red: white, the colour does not leak
        {0xFF123456, 0xFF123456},   // opaque: unchanged
        {0x80000000, 0xFF7F7F7F},   // half-transparent black: mid grey (255 * 127 / 255)
        {0x80FF0000, 0xFFFF7F7F},   // half-transparent red: pink
        {0x01000000, 0xFFFEFEFE},   // nearly transparent black: nearly white
        {0x7F000000, 0xFF808080},   // just under half: rounds to 128
    };
    for (const Case& c : cases) EXPECT_EQ(BlendOverWhite(c.in), c.out) << std::hex << c.in;

    TBitmap32 b(2, 1);
    b.SetPixel(0, 0, 0x00000000);
    b.SetPixel(1, 0, 0xFF00FF00);
    b.FlattenOnWhite();
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF00FF00u);
}

TEST(Bitmap32, ControlColourSwapsRedAndBlueAndDropsAlpha)
{
    EXPECT_EQ(Color32ToControlColor(Color32(236, 236, 235)), 0x00EBECECu);
    EXPECT_EQ(Color32ToControlColor(0xFF112233), 0x00332211u);
    EXPECT_EQ(Color32ToControlColor(0x80FF0000), 0x000000FFu);
    EXPECT_EQ(Color32ToControlColor(0x000000FF), 0x00FF0000u);
}
