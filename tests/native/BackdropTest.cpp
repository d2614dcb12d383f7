// Composition of the main window's backdrop from synthetic pictures whose every pixel says which
// picture and which of its pixels it is.
#include <gtest/gtest.h>

#include "wizard/portable/Backdrop.h"

namespace {

enum Id { kNone = 0, kTile = 1, kPanels = 2, kLogo = 3, kLeft = 4, kRight = 5, kMiddle = 6, kTitle = 7 };

constexpr TColor32 Mark(int id, int x, int y) { return (TColor32(id) << 24) | (TColor32(x) << 12) | TColor32(y); }

TBitmap32 Marked(int id, int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, Mark(id, x, y));
    return b;
}

struct Source {
    int Id, X, Y;
    bool operator==(const Source&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Source& s) { return os << "{" << s.Id << "," << s.X << "," << s.Y << "}"; }

Source Where(const TBitmap32& b, int x, int y)
{
    const TColor32 c = b.Pixel(x, y);
    return {int(c >> 24), int((c >> 12) & 0xFFF), int(c & 0xFFF)};
}

// The real sizes of the seven pictures.
struct Pictures {
    TBitmap32 BG = Marked(kTile, 128, 128);
    TBitmap32 Panels = Marked(kPanels, 958, 472);
    TBitmap32 Logo = Marked(kLogo, 72, 70);
    TBitmap32 TitleL = Marked(kLeft, 22, 100);
    TBitmap32 TitleR = Marked(kRight, 22, 100);
    TBitmap32 TitleM = Marked(kMiddle, 1, 100);
    TBitmap32 Title = Marked(kTitle, 500, 66);

    TBackdropPictures Set() const { return {&BG, &Panels, &Logo, &TitleL, &TitleR, &TitleM, &Title}; }
    TBitmap32 Compose(int w, int h) const
    {
        TBitmap32 buffer;
        ComposeBackdrop(buffer, Set(), w, h);
        return buffer;
    }
};

} // namespace

TEST(Backdrop, DesignSizeLayout)
{
    const Pictures p;
    const TBitmap32 b = p.Compose(kDesignWidth, kDesignHeight);
    ASSERT_EQ(b.Width(), 954);
    ASSERT_EQ(b.Height(), 579);

    EXPECT_EQ(Where(b, 0, 0), (Source{kLeft, 0, 0}));
    EXPECT_EQ(Where(b, 500, 575), (Source{kTile, 500 - 384, 575 - 512}));
    EXPECT_EQ(Where(b, 500, 300), (Source{kPanels, 503, 205}));
    // The panel picture covers x -3..954 and y 95..566; the tiles show only below it.
    EXPECT_EQ(Where(b, 0, 95), (Source{kPanels, 3, 0}));
    EXPECT_EQ(Where(b, 953, 566), (Source{kPanels, 956, 471}));
    EXPECT_EQ(Where(b, 0, 567), (Source{kTile, 0, 567 - 512}));
    // Last tile column starts at 896, last tile row at 512.
    EXPECT_EQ(Where(b, 953, 578), (Source{kTile, 953 - 896, 578 - 512}));
    EXPECT_EQ(Where(b, 895, 578), (Source{kTile, 127, 578 - 512}));
    // Right end of the strip at 932, logo at (17, 15), title at (227, 20).
    EXPECT_EQ(Where(b, 932, 0), (Source{kRight, 0, 0}));
    EXPECT_EQ(Where(b, 953, 94), (Source{kRight, 21, 94}));
    EXPECT_EQ(Where(b, 17, 15), (Source{kLogo, 0, 0}));
    EXPECT_EQ(Where(b, 17 + 71, 15 + 69), (Source{kLogo, 71, 69}));
    EXPECT_EQ(Where(b, 227, 20), (Source{kTitle, 0, 0}));
    EXPECT_EQ(Where(b, 726, 85), (Source{kTitle, 499, 65}));
    EXPECT_EQ(Where(b, 226, 20), (Source{kMiddle, 0, 20}));
    // Between the strip (100 high) and the panel picture nothing else: rows 0..94 of the strip.
    EXPECT_EQ(Where(b, 500, 94), (Source{kMiddle, 0, 94}));
}

// The middle of the title strip is one column per x from 22 to xr - 1; the tiles cover every
// position up to the edge; row 5 (above logo and title) shows only the strip.
TEST(Backdrop, StripColumnsAndTilesForSeveralWidths)
{
    const Pictures p;
    for (int w : {954, 44, 45, 43, 30, 10, 1920, 500, 499, 129}) {
        const TBitmap32 b = p.Compose(w, 700);
        const int xr = w - 22;
        int middle = 0;
        for (int x = 0; x < w; ++x) {
            const Source s = Where(b, x, 5);
            if (x >= xr) {
                EXPECT_EQ(s, (Source{kRight, x - xr, 5})) << "w=" << w << " x=" << x;
            } else if (x < 22) {
                EXPECT_EQ(s, (Source{kLeft, x, 5})) << "w=" << w << " x=" << x;
            } else {
                EXPECT_EQ(s, (Source{kMiddle, 0, 5})) << "w=" << w << " x=" << x;
                ++middle;
            }
        }
        EXPECT_EQ(middle, std::max(0, xr - 22)) << "w=" << w;
        // Every buffer pixel below the panel picture (rows 567 and on) comes from the tile grid.
        for (int x = 0; x < w; x += 37)
            EXPECT_EQ(Where(b, x, 699), (Source{kTile, x % 128, 699 - 640})) << "w=" << w << " x=" << x;
    }
    EXPECT_EQ(Where(p.Compose(954, 579), 931, 5), (Source{kMiddle, 0, 5}));   // 910 columns: 22..931
}

// Narrower than the title picture, the title starts left of the window and is clipped; its
// position rounds toward zero, so 499 pixels still put it at 0.
TEST(Backdrop, TitleCentring)
{
    const Pictures p;
    struct Case {
        int W, TitleX;
    };
    for (const Case c : {Case{954, 227}, Case{1920, 710}, Case{501, 0}, Case{499, 0}, Case{498, -1},
                         Case{300, -100}, Case{100, -200}}) {
        const TBitmap32 b = p.Compose(c.W, 200);
        const int x = std::max(c.TitleX, 0);
        EXPECT_EQ(Where(b, x, 20), (Source{kTitle, x - c.TitleX, 0})) << "W=" << c.W;
        EXPECT_NE(Where(b, x, 19).Id, kTitle) << "W=" << c.W;
        if (c.TitleX > 0) {
            EXPECT_NE(Where(b, c.TitleX - 1, 20).Id, kTitle) << "W=" << c.W;
        }
        const int lastX = std::min(c.TitleX + 499, c.W - 1);
        EXPECT_EQ(Where(b, lastX, 85), (Source{kTitle, lastX - c.TitleX, 65})) << "W=" << c.W;
    }
}

TEST(Backdrop, MaximisedKeepsPanelsAndControlsInPlace)
{
    const Pictures p;
    const TBitmap32 b = p.Compose(1920, 1017);
    EXPECT_EQ(Where(b, 1898, 0), (Source{kRight, 0, 0}));
    EXPECT_EQ(Where(b, 1919, 50), (Source{kRight, 21, 50}));
    EXPECT_EQ(Where(b, 1897, 0), (Source{kMiddle, 0, 0}));
    EXPECT_EQ(Where(b, 710, 20), (Source{kTitle, 0, 0}));
    EXPECT_EQ(Where(b, 17, 15), (Source{kLogo, 0, 0}));
    EXPECT_EQ(Where(b, 500, 300), (Source{kPanels, 503, 205}));
    EXPECT_EQ(Where(b, 954, 300), (Source{kPanels, 957, 205}));
    EXPECT_EQ(Where(b, 955, 300), (Source{kTile, 955 - 896, 300 - 256}));
    EXPECT_EQ(Where(b, 1919, 1016), (Source{kTile, 1919 - 1792, 1016 - 896}));
    EXPECT_EQ(Where(b, 500, 567), (Source{kTile, 500 - 384, 567 - 512}));
}

// Pictures are flattened on white when loaded, so a transparent corner of the panel picture
// shows white, not the tile beneath it.
TEST(Backdrop, TransparentCornerShowsWhite)
{
    Pictures p;
    p.BG.Fill(Color32(90, 110, 130));
    p.Panels.Fill(Color32(200, 200, 200));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6 - y; ++x) p.Panels.SetPixel(x, y, 0x00000000);   // transparent corner
    p.Panels.SetPixel(6, 0, 0x80000000);                                        // half-transparent edge
    p.Panels.FlattenOnWhite();

    const TBitmap32 b = p.Compose(954, 579);
    EXPECT_EQ(b.Pixel(0, 95), 0xFFFFFFFFu);   // picture pixel (3, 0)
    EXPECT_EQ(b.Pixel(1, 96), 0xFFFFFFFFu);   // picture pixel (4, 1)
    EXPECT_EQ(b.Pixel(2, 96), Color32(200, 200, 200));   // picture pixel (5, 1): outside the corner
    EXPECT_EQ(b.Pixel(3, 95), 0xFF7F7F7Fu);   // picture pixel (6, 0)
    EXPECT_EQ(b.Pixel(4, 95), Color32(200, 200, 200));
}

TEST(Backdrop, RecomposingAtAnotherSizeResizesTheBuffer)
{
    const Pictures p;
    TBitmap32 buffer(10, 10, 0x12345678);
    ComposeBackdrop(buffer, p.Set(), 954, 579);
    ComposeBackdrop(buffer, p.Set(), 640, 480);
    EXPECT_EQ(buffer.Width(), 640);
    EXPECT_EQ(buffer.Height(), 480);
    EXPECT_EQ(Where(buffer, 618, 0), (Source{kRight, 0, 0}));
    ComposeBackdrop(buffer, p.Set(), 0, 0);
    EXPECT_TRUE(buffer.Empty());
}

TEST(Backdrop, FixedControlPlacesSitInsideThePanelPicture)
{
    // The recesses of the panel picture are drawn at (-3, 95): both rectangles must lie within it.
    for (const TControlRect& r : {kInfoDocumentRect, kInsatallPagesRect}) {
        EXPECT_GE(r.Left, kPanelsLeft);
        EXPECT_GE(r.Top, kPanelsTop);
        EXPECT_LE(r.Left + r.Width, kPanelsLeft + 958);
        EXPECT_LE(r.Top + r.Height, kPanelsTop + 472);
    }
    EXPECT_EQ(kInfoDocumentRect.Left, 16);
    EXPECT_EQ(kInsatallPagesRect.Left, 320);
    EXPECT_EQ(kInsatallPagesRect.Width, 619);

    TBitmap32 title(2, 2, Color32(236, 236, 235));
    EXPECT_EQ(BackdropControlColor(title), 0x00EBECECu);
}
