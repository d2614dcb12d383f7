#!/bin/sh
# Draws the seven backdrop pictures of the main window into resources/art/.
# Needs ImageMagick 6 (convert) and the DejaVu fonts. The output is reproducible: fixed noise
# seeds and no time stamps in the files.
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="$ROOT/resources/art"
FONTS=/usr/share/fonts/truetype/dejavu
mkdir -p "$OUT"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

# Writes without dates or other variable chunks.
PNGOPT="-strip -define png:exclude-chunks=date,time,tIME"

# Colours. The control colour RGB(236,236,235) is the title's background and the recesses' fill.
FACE='#ECECEB'
TILE='#5E7185'          # the tile's average; the strip's backing matches it

# BACKGROUND 128x128 RGB: a quiet blue-grey tile with a soft, seamless grain.
# Noise blurred with wrap-around edges tiles without seams: a fine, quiet grain.
convert -size 128x128 xc:gray50 -seed 1729 -attenuate 0.6 +noise Gaussian \
        -virtual-pixel tile -blur 0x1.4 -colorspace Gray -auto-level +level 42%,58% \
        \( -size 128x128 xc:"$TILE" \) +swap -compose SoftLight -composite \
        $PNGOPT "PNG24:$OUT/background.png"

# Title strip: 100 rows; the light band with rounded ends runs from row 6 to row 90, with a
# soft shadow below; the strip's backing is the tile colour, so the band seems to float.
# Built once 64 pixels wide, then cut into the left end, one middle column and the right end.
convert -size 64x100 xc:"$TILE" \
        \( -size 64x100 xc:none -fill 'rgba(20,30,45,0.55)' -draw "roundrectangle 4,9 59,93 11,11" \
           -blur 0x2.2 \) -compose Over -composite \
        \( -size 64x100 xc:none -fill "$FACE" -stroke '#8E9BAA' -strokewidth 1 \
           -draw "roundrectangle 4.5,6.5 59.5,90.5 11,11" \) -compose Over -composite \
        \( -size 64x100 xc:none -fill none -stroke 'rgba(255,255,255,0.9)' -strokewidth 1 \
           -draw "roundrectangle 5.5,7.5 58.5,89.5 10,10" \) -compose Over -composite \
        -alpha set "$TMP/strip.png"
convert "$TMP/strip.png" -crop 22x100+0+0 +repage $PNGOPT "PNG32:$OUT/title_pnl_l.png"
convert "$TMP/strip.png" -crop 1x100+32+0 +repage $PNGOPT "PNG32:$OUT/title_pnl_m.png"
convert "$TMP/strip.png" -crop 22x100+42+0 +repage $PNGOPT "PNG32:$OUT/title_pnl_r.png"

# LOGO 72x70, opaque on the band colour: a blue shield-like disc with a white heart and a
# red heart-rate trace across it.
convert -size 288x280 xc:"$FACE" \
        -fill 'rgba(30,45,60,0.35)' -draw "circle 148,148 148,18" -blur 0x6 \
        -fill '#24598A' -stroke '#173E63' -strokewidth 6 -draw "circle 144,140 144,14" \
        -fill none -stroke 'rgba(255,255,255,0.35)' -strokewidth 4 -draw "arc 40,36 248,244 200,300" \
        -stroke none -fill white \
        -draw "path 'M 144,220 C 96,180 56,150 56,110 C 56,78 80,58 106,58 C 124,58 136,68 144,82 C 152,68 164,58 182,58 C 208,58 232,78 232,110 C 232,150 192,180 144,220 Z'" \
        -fill none -stroke '#C62828' -strokewidth 12 \
        -draw "stroke-linejoin round stroke-linecap round polyline 30,140 92,140 108,116 124,140 136,140 150,72 166,196 182,128 196,140 258,140" \
        -resize 72x70! $PNGOPT "PNG32:$OUT/logo.png"

# TITLE 500x66, opaque on the control colour: the description line above the product name.
convert -size 500x66 xc:"$FACE" \
        -font "$FONTS/DejaVuSans.ttf" -pointsize 13 -fill '#4A5A6B' \
        -gravity North -annotate +0+3 'Комплекс суточного мониторирования электрокардиограмм' \
        -font "$FONTS/DejaVuSans-Bold.ttf" -pointsize 31 -fill '#1F4E79' \
        -gravity North -annotate +0+25 'Торвейн-Vozire' \
        -fill none -stroke '#B7C2CE' -strokewidth 1 -draw "line 110,21.5 390,21.5" \
        -gravity NorthWest -fill "$FACE" -stroke none -draw "point 0,0" \
        -alpha set $PNGOPT "PNG32:$OUT/title.png"

# MAIN 958x472: a light frame with two recessed rounded panels and their inner shadows;
# transparent corners. Drawn at (-3, 95): the recesses hold the information panel at
# (16, 110, 282 x 441) and the page control at (320, 110, 619 x 441) of the window, that is
# (19, 15) and (323, 15) in the picture. Each recess reaches 5 pixels beyond its control.
W=958; H=472
L1=14; T1=10; R1=306; B1=461     # left recess (control 19..300 x 15..455)
L2=318; T2=10; R2=947; B2=461    # right recess (control 323..941 x 15..455)
convert -size ${W}x${H} gradient:'#F6F7F8'-'#DCE1E6' \
        \( -size ${W}x${H} xc:none -fill white -draw "roundrectangle 0,0 $((W-1)),$((H-1)) 7,7" \) \
        -compose CopyOpacity -composite \
        \( -size ${W}x${H} xc:none -fill none -stroke '#8E9BAA' -strokewidth 1 \
           -draw "roundrectangle 0.5,0.5 $((W-1)).5,$((H-1)).5 7,7" \
           -stroke 'rgba(255,255,255,0.85)' -draw "roundrectangle 1.5,1.5 $((W-2)).5,$((H-2)).5 6,6" \) \
        -compose Over -composite "$TMP/frame.png"
# The recesses: a lower rim of light, the fill, then an inner shadow falling from the top left.
convert -size ${W}x${H} xc:none \
        -fill 'rgba(255,255,255,0.95)' -draw "roundrectangle $((L1)),$((T1+1)) $((R1+1)),$((B1+1)) 9,9" \
        -draw "roundrectangle $((L2)),$((T2+1)) $((R2+1)),$((B2+1)) 9,9" \
        -fill '#7F8C9A' -draw "roundrectangle $L1,$T1 $R1,$B1 9,9" -draw "roundrectangle $L2,$T2 $R2,$B2 9,9" \
        -fill "$FACE" -draw "roundrectangle $((L1+1)),$((T1+1)) $((R1-1)),$((B1-1)) 8,8" \
        -draw "roundrectangle $((L2+1)),$((T2+1)) $((R2-1)),$((B2-1)) 8,8" "$TMP/recess.png"
# Inner shadow: the recess shape, inverted, shifted down-right and blurred, kept inside the recess.
convert -size ${W}x${H} xc:black -fill white \
        -draw "roundrectangle $((L1+1)),$((T1+1)) $((R1-1)),$((B1-1)) 8,8" \
        -draw "roundrectangle $((L2+1)),$((T2+1)) $((R2-1)),$((B2-1)) 8,8" "$TMP/inside.png"
convert "$TMP/inside.png" -negate -roll +2+3 -blur 0x3 -level 0%,100% "$TMP/shade.png"
convert -size ${W}x${H} xc:'#2A3A4C' \( "$TMP/shade.png" "$TMP/inside.png" -compose Multiply -composite \
        -evaluate Multiply 0.55 \) -alpha off -compose CopyOpacity -composite "$TMP/inner.png"
convert "$TMP/frame.png" "$TMP/recess.png" -compose Over -composite "$TMP/inner.png" -compose Over -composite \
        $PNGOPT "PNG32:$OUT/main.png"
