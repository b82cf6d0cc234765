#!/usr/bin/env bash
# Draws the seal of the about box (ImageMagick). The PNG is committed; run this again only to
# change it. Drawn on a 256 x 256 grid and scaled down, which smooths the edges.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

blue='#3F6A9E'
light='#7297C0'
convert -size 256x256 xc:none \
    -fill "$light" -stroke none \
    -draw "polygon 78,150 40,236 78,216 100,248 124,170" \
    -draw "polygon 178,150 216,236 178,216 156,248 132,170" \
    -fill "$blue" -draw "circle 128,104 128,6" \
    -fill none -stroke white -strokewidth 8 -draw "circle 128,104 128,26" \
    -stroke white -strokewidth 18 -draw "stroke-linecap round stroke-linejoin round polyline 86,106 116,136 172,76" \
    -filter Lanczos -resize 64x64 -strip PNG32:seal.png
