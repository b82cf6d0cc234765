#!/usr/bin/env bash
# Draws the main window's icons (ImageMagick). The PNGs are committed; run this again only to
# change them. Each is drawn on an 88 x 88 grid and scaled down, which smooths the edges.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# icon NAME SIZE COLOUR DRAW...
icon() {
    local name=$1 size=$2 colour=$3
    shift 3
    convert -size 88x88 xc:none -fill "$colour" -stroke "$colour" "$@" \
        -filter Lanczos -resize "${size}x${size}" -strip "PNG32:$name.png"
}

toolbar() { # white glyphs on the tool bar's strip
    local name=$1
    shift
    icon "$name" 22 white "$@"
}
menu() { # dark glyphs for the menu
    local name=$1
    shift
    icon "$name" 16 '#1f3a5f' "$@"
}

folder=(-strokewidth 0 -draw "polygon 6,14 34,14 42,22 82,22 82,76 6,76")
document=(-strokewidth 6 -fill none -draw "polygon 18,6 56,6 72,22 72,82 18,82"
          -strokewidth 5 -draw "line 30,38 60,38" -draw "line 30,52 60,52" -draw "line 30,66 52,66")
pen=(-strokewidth 0 -draw "polygon 58,10 78,30 36,72 16,52" -draw "polygon 12,56 32,76 6,82"
     -strokewidth 5 -draw "line 44,84 84,84")
previous=(-strokewidth 0 -draw "polygon 66,10 66,78 18,44")
first=(-strokewidth 0 -draw "polygon 74,10 74,78 30,44" -draw "rectangle 14,10 26,78")
last=(-strokewidth 0 -draw "polygon 14,10 14,78 58,44" -draw "rectangle 62,10 74,78")
next=(-strokewidth 0 -draw "polygon 22,10 22,78 70,44")
gear=(-strokewidth 14 -fill none -draw "circle 44,44 44,22"
      -strokewidth 0 -fill "COLOUR"
      -draw "rectangle 38,4 50,20" -draw "rectangle 38,68 50,84"
      -draw "rectangle 4,38 20,50" -draw "rectangle 68,38 84,50"
      -draw "polygon 13,21 21,13 32,24 24,32" -draw "polygon 67,75 75,67 64,56 56,64"
      -draw "polygon 75,21 67,13 56,24 64,32" -draw "polygon 13,67 21,75 32,64 24,56")
door=(-strokewidth 6 -fill none -draw "polyline 48,22 48,8 10,8 10,80 48,80 48,66"
      -strokewidth 8 -draw "line 30,44 70,44" -strokewidth 0 -fill "COLOUR" -draw "polygon 64,28 84,44 64,60")
key=(-strokewidth 10 -fill none -draw "circle 26,44 26,28"
     -strokewidth 10 -draw "line 40,44 82,44" -draw "line 70,44 70,62" -draw "line 80,44 80,58")
lock=(-strokewidth 0 -draw "roundrectangle 14,40 74,84 6,6"
      -strokewidth 9 -fill none -draw "arc 24,10 64,66 180,360" -draw "line 24,38 24,44" -draw "line 64,38 64,44")
info=(-strokewidth 7 -fill none -draw "circle 44,44 44,6" -strokewidth 0 -fill "COLOUR"
      -draw "rectangle 39,38 49,68" -draw "circle 44,26 44,20")

# Replaces the placeholder COLOUR in a drawing by the icon's colour.
with() {
    local colour=$1
    shift
    local out=()
    for a in "$@"; do out+=("${a//COLOUR/$colour}"); done
    printf '%s\0' "${out[@]}"
}

draw_set() {
    local kind=$1 colour=$2 suffix=$3
    shift 3
    for name in "$@"; do
        local -n shape=$name
        mapfile -d '' args < <(with "$colour" "${shape[@]}")
        "$kind" "${name}${suffix}" "${args[@]}"
        unset -n shape
    done
}

draw_set toolbar white "" folder document pen previous first last next gear door
draw_set menu '#1f3a5f' "-menu" lock door key document info

# The PDF sign in the drop zone: a red sheet with a folded corner and "PDF" on it.
convert -size 160x160 xc:none -fill '#d32f2f' -stroke none \
    -draw "polygon 28,8 104,8 136,40 136,152 28,152" -fill '#ef9a9a' -draw "polygon 104,8 136,40 104,40" \
    -fill white -font DejaVu-Sans-Bold -pointsize 42 -gravity center -annotate +0+18 "PDF" \
    -filter Lanczos -resize 40x40 -strip PNG32:pdf.png
