#!/usr/bin/env bash
# Takes screenshots of a signing on a page whose crop box is wider than its media box, under a
# virtual X server, the way a user sees it: the rectangle drawn over a square on the page
# shown, and the signed copy loaded again, where the signature's picture must cover the square;
# then the refusal of a page whose crop box is not four numbers.
# Usage: scripts/screenshots-boxes.sh [output folder] (default: build/screenshots).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/screenshot-lib.sh" "$@"

make_signer_files
mkdir docs
# The crop box reaches 388 points past the media box's right edge: the page shows the whole
# media box. A pale blue square of the signature picture's shape stands where the user signs.
make_pdf_pages docs/recuadro.pdf "/MediaBox [0 0 612 792] /CropBox [300 0 1000 792]" \
    "BT /F1 24 Tf 72 700 Td (Recuadro mas ancho que la hoja) Tj ET 0.8 0.9 1 rg 150 450 180 70 re f"
make_pdf_pages docs/malformado.pdf "/MediaBox [0 0 612 792] /CropBox [100 100 400 500 700]" \
    "BT /F1 24 Tf 72 700 Td (Recuadro de cinco numeros) Tj ET"

start_as_signer
open_in_panel "$work/docs/recuadro.pdf"
# The page's top left corner stands at 220, 149 in the window; the square at 150, 272 on the page
# as shown. The drag starts 10 pixels above it: the window moves the start corner that far down.
xdotool mousemove --window "$panel" $((220 + 150)) $((149 + 272 - 10)) mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove --window "$panel" $((220 + 150 + step * 45)) $((149 + 272 - 10 + step * 20))
done
xdotool mouseup 1
sleep 0.3
shot "$panel" boxes-rectangle

xdotool mousemove --window "$panel" 345 108 click 1
ask=$(window "Ingrese clave del token o certificado PFX:")
xdotool windowfocus --sync "$ask"
xdotool type "clave"
xdotool key Return
box=$(window "DIZOVERE")
shot "$box" boxes-success
xdotool windowfocus "$box" key Return
sleep 0.5

open_in_panel "$work/docs/recuadro_signed.pdf"
shot "$panel" boxes-signed

# The password is held now: "Firmar" goes straight to the back end, which refuses the page.
open_in_panel "$work/docs/malformado.pdf"
xdotool mousemove --window "$panel" 370 400 mousedown 1 mousemove --window "$panel" 550 470 mouseup 1
sleep 0.3
xdotool mousemove --window "$panel" 345 108 click 1
box=$(window "DIZOVERE")
shot "$box" boxes-refused
xdotool windowfocus "$box" key Return
if [ -e docs/malformado_signed.pdf ]; then
    echo "the page with a malformed crop box was signed" >&2
    exit 1
fi
echo "Screenshots in $out"
