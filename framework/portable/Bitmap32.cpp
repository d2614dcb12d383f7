#include "framework/portable/Bitmap32.h"

#include <new>

#include <algorithm>
#include <cassert>
#include <cstring>

TColor32 BlendOverWhite(TColor32 c)
{
    const std::uint32_t a = c >> 24;
    auto mix = [a](std::uint32_t v) { return (v * a + 255u * (255u - a) + 127u) / 255u; };
    return Color32(static_cast<std::uint8_t>(mix((c >> 16) & 0xFFu)),
                   static_cast<std::uint8_t>(mix((c >> 8) & 0xFFu)),
                   static_cast<std::uint8_t>(mix(c & 0xFFu)));
}

void TBitmap32::SetSize(int width, int height, TColor32 fill)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0) width = height = 0;
    // The pixels first: when they cannot be allocated, the bitmap keeps its old size and content.
    // The count is taken in 64 bits, so that a huge size cannot wrap round to a small one.
    const unsigned long long count = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
    // No screen needs more than 2^28 pixels (1 GiB); a larger size is refused on every build, so
    // that a window made huge fails the same way whether the address space is 32 or 64 bits wide.
    constexpr unsigned long long kMaxPixels = 1ull << 28;
    if (count > kMaxPixels || count > FBits.max_size()) throw std::bad_alloc();
    FBits.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    FWidth = width;
    FHeight = height;
}

void TBitmap32::Fill(TColor32 color)
{
    std::fill(FBits.begin(), FBits.end(), color);
}

std::size_t TBitmap32::Index(int x, int y) const
{
    assert(x >= 0 && x < FWidth && y >= 0 && y < FHeight);
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(x);
}

TColor32 TBitmap32::PixelOr(int x, int y, TColor32 outside) const
{
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return outside;
    return FBits[Index(x, y)];
}

void TBitmap32::Draw(const TBitmap32& src, int x, int y)
{
    // The visible part in this bitmap's coordinates, computed in 64 bits so that far-off
    // positions cannot overflow.
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + src.FWidth, FWidth);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + src.FHeight, FHeight);
    if (left >= right || top >= bottom) return;

    const std::size_t count = static_cast<std::size_t>(right - left);
    const int srcX = static_cast<int>(left - x);
    for (long long row = top; row < bottom; ++row) {
        const TColor32* from = src.Row(static_cast<int>(row - y)) + srcX;
        TColor32* to = Row(static_cast<int>(row)) + left;
        std::memcpy(to, from, count * sizeof(TColor32));
    }
}

void TBitmap32::FlattenOnWhite()
{
    for (TColor32& c : FBits) c = BlendOverWhite(c);
}
