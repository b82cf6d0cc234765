#!/usr/bin/env bash
# Takes screenshots of the main window at a device pixel ratio of 2 (QT_SCALE_FACTOR=2) under a
# virtual X server: a page loaded, then a page with a crop box and a rectangle drawn on it. Usage:
# scripts/screenshots-density.sh [output folder] (default: build/screenshots). The program runs in
# a throw-away copy of the installation folder, with a window manager.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The window at twice its size needs a larger screen than the other scripts use.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi
. "$here/screenshot-lib.sh" "$@"
export QT_SCALE_FACTOR=2
s() { echo $(($1 * 2)); } # logical pixels to the screen's

# Two documents made on the spot: a letter page of text, and one whose crop box leaves out a
# 100-point margin, with a red square and the crop box's outline to show where it lies.
mkdir docs
lines=""
for i in $(seq 29); do
    lines="$lines 0 -18 Td (Linea $i del contrato, texto de prueba para ver la nitidez de la letra.) Tj"
done
make_pdf_pages docs/contrato.pdf "/MediaBox [0 0 612 792]" \
    "BT /F1 28 Tf 72 700 Td (Contrato de prueba) Tj /F1 12 Tf 0 -20 Td$lines ET"
make_pdf_pages docs/recortado.pdf "/MediaBox [0 0 612 792] /CropBox [100 100 512 692]" \
    "0 0 1 RG 2 w 101 101 410 590 re S 1 0 0 rg 150 200 60 40 re f BT /F1 20 Tf 0 g 120 650 Td
    (Recorte 100 100 512 692) Tj 0 -30 Td /F1 12 Tf (Cuadro rojo en 150 200 210 240) Tj ET"

./plumark &
pid=$!

# A new account through the registration window, then the login.
register 123456785 "Juan Perez" jperez Clave.123 2
sqlite3 conf/data.db "INSERT INTO perfiles (cod_usuario, metodo_firma, visible, certlevel, add_qr)
    VALUES (1, 'stPFX', 1, '0 - NO CERTIFICADO', 'False');"
xdotool windowfocus "$login"
xdotool type "Clave.123"
xdotool key Return
panel=$(window "PDF Plumark v.*")

click() { # window, x, y in logical pixels
    xdotool mousemove --window "$1" "$(s "$2")" "$(s "$3")" click 1
}
open_document() { # path
    click "$panel" 168 108
    window "Abrir documento PDF" >/dev/null
    sleep 0.5
    xdotool type "$1"
    xdotool key Return
    sleep 2
}
open_document "$work/docs/contrato.pdf"
shot "$panel" density2-page

# The cropped page, 412 points wide, centred in the page area; a rectangle over its red square
# (at 50, 92 from the page's top left corner, which is at 320, 149 in the window).
open_document "$work/docs/recortado.pdf"
xdotool mousemove --window "$panel" "$(s $((320 + 50)))" "$(s $((149 + 452 - 10)))" mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove --window "$panel" "$(s $((320 + 50 + step * 15)))" "$(s $((149 + 452 + step * 10)))"
done
xdotool mouseup 1
sleep 0.3
shot "$panel" density2-cropped-rectangle
echo "Screenshots in $out"
