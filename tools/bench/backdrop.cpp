// Times one composition of the backdrop at 1920 x 1080 with pictures of the real sizes.
#include <chrono>
#include <cstdio>

#include "wizard/portable/Backdrop.h"

int main()
{
    const TBitmap32 bg(128, 128, Color32(96, 112, 128));
    const TBitmap32 panels(958, 472, Color32(240, 240, 238));
    const TBitmap32 logo(72, 70, Color32(30, 80, 140));
    const TBitmap32 left(22, 100, Color32(200, 205, 210));
    const TBitmap32 right(22, 100, Color32(200, 205, 210));
    const TBitmap32 middle(1, 100, Color32(210, 215, 220));
    const TBitmap32 title(500, 66, Color32(236, 236, 235));
    const TBackdropPictures pictures{&bg, &panels, &logo, &left, &right, &middle, &title};

    TBitmap32 buffer;
    ComposeBackdrop(buffer, pictures, 1920, 1080);   // warm-up: sizes the buffer
    const int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) ComposeBackdrop(buffer, pictures, 1920, 1080);
    const auto stop = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(stop - start).count() / rounds;
    std::printf("ComposeBackdrop 1920x1080: %.3f ms per composition (%d rounds); check pixel %08X\n", ms,
                rounds, static_cast<unsigned>(buffer.Pixel(1919, 1079)));
    return 0;
}
