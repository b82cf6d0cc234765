#!/usr/bin/env bash
# Draws the password change window's side picture (ImageMagick): a padlock over a key, 73 x 199.
# The PNG is committed; run this again only to change it. Drawn four times larger and scaled
# down, which smooths the edges.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

light='#F5EFE9'
dark='#1F3A5F'
convert -size 292x796 xc:none \
    -stroke "$light" -strokewidth 30 -fill none -draw "arc 78,48 214,228 180,360" \
    -draw "line 78,138 78,190" -draw "line 214,138 214,190" \
    -stroke none -fill "$light" -draw "roundrectangle 36,176 256,392 26,26" \
    -fill "$dark" -draw "circle 146,258 146,232" -draw "polygon 134,262 158,262 170,340 122,340" \
    -stroke "$light" -strokewidth 30 -fill none -draw "circle 146,528 146,470" \
    -stroke none -fill "$light" -draw "rectangle 131,584 161,770" \
    -draw "rectangle 161,680 214,708" -draw "rectangle 161,734 200,762" \
    -filter Lanczos -resize 73x199 -strip "PNG32:clave.png"
