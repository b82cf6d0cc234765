#!/usr/bin/env bash
# Draws the configuration form's pictures (ImageMagick): the three signing methods and the
# glyphs of the form's and the signature picker's buttons. The PNGs are committed; run this
# again only to change them. Drawn at twice their shown size and scaled down, which smooths the
# edges.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

ink='#1f3a5f'
font=DejaVu-Sans-Bold

# A method card: a white rounded card with a drawing and a caption under it (430 x 300).
card() {
    local name=$1 caption=$2
    shift 2
    convert -size 430x300 xc:none \
        -fill white -stroke '#9bb3cf' -strokewidth 3 -draw "roundrectangle 4,4 425,295 22,22" \
        "$@" \
        -stroke none -fill "$ink" -font "$font" -pointsize 30 -gravity south -annotate +0+22 "$caption" \
        -strip "PNG32:$name.png"
}

# The remote signing service: a cloud holding a server, a pen signing beside it.
card firmagob "FirmaGob" \
    -fill '#4f8fd6' -stroke none \
    -draw "circle 150,130 150,78" -draw "circle 225,105 225,40" -draw "circle 295,135 295,90" \
    -draw "roundrectangle 100,120 345,182 30,30" \
    -fill white -draw "roundrectangle 180,95 265,170 8,8" \
    -fill '#4f8fd6' -draw "rectangle 192,107 253,117" -draw "rectangle 192,127 253,137" \
    -draw "rectangle 192,147 253,157" \
    -fill '#2e7d32' -draw "circle 244,112 244,109" -draw "circle 244,132 244,129" -draw "circle 244,152 244,149" \
    -fill '#e0a800' -stroke "$ink" -strokewidth 3 -draw "polygon 330,160 372,118 386,132 344,174" \
    -fill "$ink" -draw "polygon 330,160 344,174 322,182"

# The USB token: a key-shaped stick with its connector and a light.
card usbtoken "Token USB" \
    -fill '#b0bec5' -stroke "$ink" -strokewidth 4 -draw "rectangle 300,92 370,158" \
    -fill "$ink" -stroke none -draw "rectangle 318,108 334,120" -draw "rectangle 340,108 356,120" \
    -draw "rectangle 318,130 334,142" -draw "rectangle 340,130 356,142" \
    -fill '#37474f' -draw "roundrectangle 70,70 306,180 26,26" \
    -fill '#ffca28' -draw "circle 120,125 120,103" -fill '#37474f' -draw "circle 120,125 120,114" \
    -fill '#ffca28' -draw "rectangle 140,119 250,131" -draw "rectangle 215,131 227,150" \
    -draw "rectangle 238,131 250,145" \
    -fill '#66bb6a' -draw "circle 280,92 280,86"

# The key store: a sheet with a folded corner, a seal and a key in front of it.
card keystore "Archivo PFX" \
    -fill '#fff8e1' -stroke "$ink" -strokewidth 4 -draw "polygon 120,30 240,30 280,70 280,200 120,200" \
    -fill '#ffe082' -draw "polygon 240,30 280,70 240,70" \
    -stroke '#90a4ae' -strokewidth 6 -draw "line 145,75 225,75" -draw "line 145,100 255,100" \
    -draw "line 145,125 255,125" \
    -stroke none -fill '#c62828' -draw "circle 170,165 170,140" -fill '#e57373' -draw "circle 170,165 170,152" \
    -fill '#c62828' -draw "polygon 155,185 150,215 165,205 170,190" -draw "polygon 185,185 190,215 175,205 170,190" \
    -fill '#e0a800' -stroke "$ink" -strokewidth 3 -draw "circle 280,160 280,132" \
    -fill white -draw "circle 280,160 280,150" \
    -fill '#e0a800' -draw "rectangle 306,152 380,168" -draw "rectangle 352,168 364,186" -draw "rectangle 368,168 380,180"

# Button glyphs, 20 x 20 (drawn on 80 x 80).
glyph() {
    local name=$1
    shift
    convert -size 80x80 xc:none "$@" -filter Lanczos -resize 20x20 -strip "PNG32:$name.png"
}
glyph save -fill "$ink" -stroke none -draw "roundrectangle 6,6 74,74 8,8" \
    -fill white -draw "rectangle 18,6 58,30" -fill "$ink" -draw "rectangle 46,10 54,26" \
    -fill '#cfd8dc' -draw "rectangle 16,44 64,70"
glyph folder -fill '#e0a800' -stroke none -draw "polygon 4,14 30,14 38,22 76,22 76,70 4,70" \
    -fill '#ffca28' -draw "polygon 14,32 80,32 70,70 4,70"
glyph add -fill '#2e7d32' -stroke none -draw "circle 40,40 40,4" \
    -fill white -draw "rectangle 34,18 46,62" -draw "rectangle 18,34 62,46"
glyph accept -fill '#2e7d32' -stroke none -draw "circle 40,40 40,4" \
    -fill none -stroke white -strokewidth 10 -draw "polyline 20,42 34,56 60,26"
