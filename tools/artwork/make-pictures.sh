#!/bin/sh
# Draws the four pictures of the recorder-type buttons into resources/pictures/: the two
# recorder models (drawings) and the two lettering cards. Each is a light rounded card; the
# drawing is written as ImageMagick vector graphics (MVG) at twice the size and scaled down.
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="$ROOT/resources/pictures"
FONTS=/usr/share/fonts/truetype/dejavu
mkdir -p "$OUT"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
PNGOPT="-strip -define png:exclude-chunks=date,time,tIME"

# render W H OUTFILE MVGFILE: the card, the drawing on it, scaled to the final size.
render() {
    w2=$(($1 * 2)); h2=$(($2 * 2))
    convert -size ${w2}x${h2} gradient:'#FFFFFF'-'#E4EAF0' \
        \( -size ${w2}x${h2} xc:none -fill white -draw "roundrectangle 0,0 $((w2-1)),$((h2-1)) 14,14" \) \
        -compose CopyOpacity -composite -compose Over \
        -fill none -stroke '#B4C0CC' -strokewidth 2 -draw "roundrectangle 1,1 $((w2-2)),$((h2-2)) 13,13" \
        -draw "$(cat "$4")" -filter Lanczos -resize "$1x$2!" $PNGOPT "PNG32:$3"
}

# The recorder whose top-left corner is X,Y (128 x 90): a dark rounded box with a display that
# shows a trace, two keys and the maker's name; its shadow below right.
recorder() {
    x=$1; y=$2
    cat <<MVG
push graphic-context
stroke none fill 'rgba(20,30,40,0.28)' roundrectangle $((x+6)),$((y+8)) $((x+136)),$((y+98)) 16,16
stroke '#2A2F36' stroke-width 3 fill '#4A5562' roundrectangle $x,$y $((x+128)),$((y+90)) 16,16
stroke none fill '#5E6B7A' roundrectangle $((x+6)),$((y+5)) $((x+122)),$((y+30)) 10,10
stroke '#1E2328' stroke-width 2 fill '#B9D9A8' roundrectangle $((x+14)),$((y+20)) $((x+86)),$((y+64)) 4,4
fill none stroke '#2D4F22' stroke-width 3 stroke-linejoin round
polyline $((x+18)),$((y+46)) $((x+32)),$((y+46)) $((x+37)),$((y+40)) $((x+42)),$((y+46)) $((x+48)),$((y+46)) $((x+53)),$((y+26)) $((x+59)),$((y+58)) $((x+64)),$((y+46)) $((x+82)),$((y+46))
stroke '#1E2328' stroke-width 2 fill '#D0413A' circle $((x+107)),$((y+34)) $((x+107)),$((y+26))
fill '#8FA1B3' circle $((x+107)),$((y+62)) $((x+107)),$((y+55))
stroke none fill '#D8DEE4' font '$FONTS/DejaVuSans-Bold.ttf' font-size 11 text $((x+16)),$((y+82)) 'TORVANE'
pop graphic-context
MVG
}

# The lead cable from the point X,Y on the recorder's top edge, fanning out to five clips.
leads() {
    x=$1; y=$2; hx=$((x + 22)); hy=$((y - 34))
    cat <<MVG
push graphic-context
fill none stroke '#3A3F46' stroke-width 5 path 'M $x,$y C $x,$((y-24)) $((x+10)),$((y-30)) $hx,$hy'
stroke-width 3
path 'M $hx,$hy C $((hx+8)),$((hy-14)) $((x-40)),$((y-52)) $((x-52)),$((y-62))'
path 'M $hx,$hy C $((hx+10)),$((hy-16)) $((x-10)),$((y-62)) $((x-18)),$((y-70))'
path 'M $hx,$hy C $((hx+12)),$((hy-18)) $((x+20)),$((y-64)) $((x+18)),$((y-74))'
path 'M $hx,$hy C $((hx+14)),$((hy-16)) $((x+50)),$((y-62)) $((x+54)),$((y-70))'
path 'M $hx,$hy C $((hx+16)),$((hy-12)) $((x+80)),$((y-52)) $((x+88)),$((y-62))'
stroke '#222222' stroke-width 2
fill '#E53935' circle $((x-52)),$((y-66)) $((x-52)),$((y-74))
fill '#FDD835' circle $((x-18)),$((y-74)) $((x-18)),$((y-82))
fill '#43A047' circle $((x+18)),$((y-78)) $((x+18)),$((y-86))
fill '#FFFFFF' circle $((x+54)),$((y-74)) $((x+54)),$((y-82))
fill '#1E88E5' circle $((x+88)),$((y-66)) $((x+88)),$((y-74))
pop graphic-context
MVG
}

# REG_TORVANE1 (117 x 117): the first recorder model with its leads.
{ leads 96 130; recorder 54 130; } > "$TMP/t1.mvg"
render 117 117 "$OUT/reg_torvane1.png" "$TMP/t1.mvg"

# REG_TORVANE2 (175 x 117): the second model with its hand-held unit, joined by a cable.
{
    leads 66 132
    cat <<MVG
fill none stroke '#3A3F46' stroke-width 3 path 'M 150,196 C 178,222 200,220 220,200'
MVG
    recorder 22 132
    cat <<MVG
push graphic-context
stroke none fill 'rgba(20,30,40,0.28)' roundrectangle 224,38 320,226 18,18
stroke '#2A2F36' stroke-width 3 fill '#3E4A57' roundrectangle 216,30 312,218 18,18
stroke '#1E2328' stroke-width 2 fill '#CFE6F7' roundrectangle 228,46 300,120 4,4
fill none stroke '#1565C0' stroke-width 3 stroke-linejoin round
polyline 232,94 248,94 252,88 256,94 262,94 268,62 274,110 280,94 296,94
stroke '#C62828' stroke-width 2 line 234,66 254,66
stroke none fill '#8FA1B3'
roundrectangle 232,134 256,148 4,4
roundrectangle 272,134 296,148 4,4
roundrectangle 232,158 256,172 4,4
roundrectangle 272,158 296,172 4,4
fill '#4CAF50' circle 264,196 264,186
pop graphic-context
MVG
} > "$TMP/t2.mvg"
render 175 117 "$OUT/reg_torvane2.png" "$TMP/t2.mvg"

# REG_VIEWONLY (175 x 117): only the processing program is installed, no recorders.
cat > "$TMP/v.mvg" <<MVG
stroke none fill 'rgba(20,30,40,0.25)' roundrectangle 134,18 224,82 6,6
stroke '#2A2F36' stroke-width 3 fill '#3E4A57' roundrectangle 130,14 220,78 6,6
stroke none fill '#CFE6F7' rectangle 138,22 212,70
fill none stroke '#1565C0' stroke-width 3 stroke-linejoin round
polyline 140,52 156,52 161,44 166,52 172,52 178,28 184,64 190,52 210,52
stroke '#2A2F36' stroke-width 3 fill '#8FA1B3' polygon 164,78 186,78 192,92 158,92
stroke none fill '#1F4E79' font '$FONTS/DejaVuSans-Bold.ttf' font-size 22 gravity North
text 0,104 'Только программа'
text 0,132 'обработки ЭКГ'
fill '#5A6B7C' font '$FONTS/DejaVuSans.ttf' font-size 19 text 0,168 'без регистраторов'
MVG
render 175 117 "$OUT/reg_viewonly.png" "$TMP/v.mvg"

# REG_BPLAB (117 x 117): ECG plus blood pressure, of the BPlab make.
cat > "$TMP/b.mvg" <<MVG
fill none stroke '#C62828' stroke-width 4 stroke-linejoin round
polyline 22,62 70,62 80,48 90,62 100,62 112,26 124,96 136,62 146,62 156,54 166,62 212,62
stroke none fill '#1F4E79' font '$FONTS/DejaVuSans-Bold.ttf' font-size 38 gravity North
text 0,92 'ЭКГ+АД'
fill '#C62828' font-size 30 text 0,152 'BPlab'
MVG
render 117 117 "$OUT/reg_bplab.png" "$TMP/b.mvg"
