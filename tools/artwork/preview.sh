#!/bin/sh
# Composes the backdrop as the main window does (tiles, title strip, logo, title, panel picture;
# pictures flattened on white) at a given size, for looking at the artwork:
#   tools/artwork/preview.sh OUT.png [WIDTH HEIGHT]
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
A="$ROOT/resources/art"
OUT="$1"; W="${2:-954}"; H="${3:-579}"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
for f in main logo title title_pnl_l title_pnl_m title_pnl_r; do
    convert "$A/$f.png" -background white -flatten "$TMP/$f.png"
done
XR=$((W - 22)); MID=$((XR - 22)); [ "$MID" -lt 0 ] && MID=0
TX=$(( (W - 500) / 2 ))
convert -size ${W}x${H} tile:"$A/background.png" \
    "$TMP/title_pnl_l.png" -geometry +0+0 -composite \
    "$TMP/title_pnl_r.png" -geometry +${XR}+0 -composite \
    \( "$TMP/title_pnl_m.png" -scale ${MID}x100! \) -geometry +22+0 -composite \
    "$TMP/logo.png" -geometry +17+15 -composite \
    "$TMP/title.png" -geometry +${TX}+20 -composite \
    "$TMP/main.png" -geometry -3+95 -composite \
    -fill '#ECECEB' -stroke '#C04040' -draw "rectangle 16,110 297,550" -draw "rectangle 320,110 938,550" \
    "$OUT"
