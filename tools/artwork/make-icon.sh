#!/bin/sh
# Draws the program icon resources/Install.ico (16, 32 and 48 pixels): a blue rounded square
# with a white heart-rate trace. The small size gets a bolder, simpler trace.
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

FULL="28,140 84,140 100,112 116,140 128,140 146,52 168,206 186,122 198,140 228,140"
SIMPLE="16,136 80,136 122,40 160,220 190,136 240,136"
# icon SIZE TRACE-WIDTH MARGIN TRACE: drawn at 256 pixels and scaled down; MARGIN leaves room
# for the shadow (none at 16 pixels, where every pixel counts).
icon() {
    m=$3; e=$((255 - m))
    convert -size 256x256 xc:none \
        -fill 'rgba(10,25,45,0.35)' -draw "roundrectangle $((m+6)),$((m+10)) $((e+6)),$((e+8)) 52,52" -blur 0x5 \
        \( -size 256x256 gradient:'#3C86C8'-'#173F6B' \
           \( -size 256x256 xc:none -fill white -draw "roundrectangle $m,$m $((e-m/2)),$((e-m/2)) 48,48" \) \
           -compose CopyOpacity -composite \) -compose Over -composite \
        -fill none -stroke 'rgba(255,255,255,0.35)' -strokewidth 6 \
        -draw "roundrectangle $((m+6)),$((m+6)) $((e-m/2-6)),$((e-m/2-6)) 42,42" \
        -stroke '#FFFFFF' -strokewidth "$2" \
        -draw "stroke-linejoin round stroke-linecap round polyline $4" \
        -filter Lanczos -resize "$1x$1" -strip "PNG32:$TMP/icon$1.png"
}
icon 48 18 8 "$FULL"
icon 32 22 8 "$FULL"
icon 16 34 0 "$SIMPLE"
convert "$TMP/icon16.png" "$TMP/icon32.png" "$TMP/icon48.png" "$ROOT/resources/Install.ico"
