#!/bin/sh
# Draws the 16 x 16 button glyphs and their grey (disabled) variants into resources/glyphs/.
# Each glyph is drawn four times larger and scaled down, which gives clean anti-aliased edges.
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="$ROOT/resources/glyphs"
mkdir -p "$OUT"
PNGOPT="-strip -define png:exclude-chunks=date,time,tIME"

# glyph NAME DRAW-ARGUMENTS...: draws on a transparent 64 x 64 canvas, writes NAME.png and
# NAME_grey.png (desaturated and lightened, alpha kept).
glyph() {
    name="$1"; shift
    convert -size 64x64 xc:none "$@" -filter Lanczos -resize 16x16 $PNGOPT "PNG32:$OUT/$name.png"
    convert "$OUT/$name.png" -channel RGB -modulate 100,0 -level -45%,100% +channel \
            -channel A -evaluate Multiply 0.8 +channel $PNGOPT "PNG32:$OUT/${name}_grey.png"
}

# Red cross ("Отмена").
glyph cancel -stroke '#8E1B1B' -strokewidth 17 \
    -draw "stroke-linecap round line 14,14 50,50" -draw "stroke-linecap round line 50,14 14,50" \
    -stroke '#DC3A32' -strokewidth 10 \
    -draw "stroke-linecap round line 14,14 50,50" -draw "stroke-linecap round line 50,14 14,50"

# Blue arrows ("Далее", "Назад").
ARROW="path 'M 6,24 L 32,24 L 32,8 L 58,32 L 32,56 L 32,40 L 6,40 Z'"
glyph next -fill '#2F7FD0' -stroke '#154E8A' -strokewidth 4 -draw "stroke-linejoin round $ARROW" \
    -fill none -stroke 'rgba(255,255,255,0.45)' -strokewidth 3 -draw "polyline 10,28 36,28 36,17"
glyph back -fill '#2F7FD0' -stroke '#154E8A' -strokewidth 4 -draw "stroke-linejoin round $ARROW" \
    -fill none -stroke 'rgba(255,255,255,0.45)' -strokewidth 3 -draw "polyline 10,28 36,28 36,17" -flop

# Yellow lightning bolt ("Начать установку", "Изменить настройки").
glyph install -fill '#FFD23A' -stroke '#B7790B' -strokewidth 4 \
    -draw "stroke-linejoin round path 'M 38,3 L 12,36 L 30,36 L 22,61 L 52,24 L 34,24 L 44,3 Z'"

# A door standing open with an arrow leading out ("Выход").
glyph exit \
    -fill '#D9C6A0' -stroke '#6B5234' -strokewidth 3 -draw "rectangle 20,4 56,60" \
    -fill '#9A6A3A' -stroke '#5A3A1C' -strokewidth 3 -draw "path 'M 20,4 L 38,10 L 38,62 L 20,60 Z'" \
    -fill '#F2D16B' -stroke none -draw "circle 33,36 33,33" \
    -fill '#2E9B45' -stroke '#17602A' -strokewidth 3 \
    -draw "stroke-linejoin round path 'M 28,28 L 14,28 L 14,20 L 2,34 L 14,48 L 14,40 L 28,40 Z'"

# Green tick ("OK" of the timed message window).
glyph ok -fill none -stroke '#1E6B2A' -strokewidth 16 \
    -draw "stroke-linecap round stroke-linejoin round polyline 10,34 26,50 54,14" \
    -stroke '#38B349' -strokewidth 9 \
    -draw "stroke-linecap round stroke-linejoin round polyline 10,34 26,50 54,14"
