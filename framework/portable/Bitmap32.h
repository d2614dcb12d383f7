#pragma once
// A 32-bit bitmap held in memory: 0xAARRGGBB pixels, rows top to bottom, no padding.
// In memory each pixel is the bytes B, G, R, A, which is the layout of a top-down 32-bit DIB,
// so the pixels can be handed to the display as they are.
#include <cstdint>
#include <vector>

using TColor32 = std::uint32_t;

// Builds an 0xAARRGGBB pixel.
constexpr TColor32 Color32(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 0xFF)
{
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}

// Converts an 0xAARRGGBB pixel to the colour format of the controls (0x00BBGGRR, no alpha).
constexpr std::uint32_t Color32ToControlColor(TColor32 c)
{
    return ((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16);
}

// Blends a pixel that carries alpha over opaque white and makes it opaque: a transparent pixel
// becomes white, a half-transparent one a mix with white (rounded to the nearest value).
TColor32 BlendOverWhite(TColor32 c);

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int width, int height, TColor32 fill = 0) { SetSize(width, height, fill); }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }

    // Resizes the bitmap; every pixel becomes `fill`. Negative sizes count as 0.
    void SetSize(int width, int height, TColor32 fill = 0);
    void Fill(TColor32 color);

    // Pixel access; (x, y) must lie inside the bitmap.
    TColor32 Pixel(int x, int y) const { return FBits[Index(x, y)]; }
    void SetPixel(int x, int y, TColor32 c) { FBits[Index(x, y)] = c; }
    // Out-of-range reads give `outside` instead.
    TColor32 PixelOr(int x, int y, TColor32 outside) const;

    // Copies `src` with its top-left corner at (x, y), replacing the pixels underneath
    // (no blending), clipped to this bitmap. Drawing a bitmap onto itself is not supported.
    void Draw(const TBitmap32& src, int x, int y);

    // Blends every pixel over white by its alpha and makes the bitmap opaque.
    void FlattenOnWhite();

    TColor32* Bits() { return FBits.data(); }
    const TColor32* Bits() const { return FBits.data(); }
    TColor32* Row(int y) { return FBits.data() + static_cast<std::size_t>(y) * FWidth; }
    const TColor32* Row(int y) const { return FBits.data() + static_cast<std::size_t>(y) * FWidth; }

private:
    std::size_t Index(int x, int y) const;

    int FWidth = 0;
    int FHeight = 0;
    std::vector<TColor32> FBits;
};
