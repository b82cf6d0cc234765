#!/usr/bin/env bash
# Takes screenshots of the main window's document loading the way a user meets it: a document on
# its second page with a rectangle drawn; then a file that is no PDF (the box, and the window after
# it: the earlier document still shown, on the same page, with its rectangle), and one protected
# by a password (its box); then a document whose page takes seconds to draw, with another window
# passing over the main window meanwhile (the window must come back painted, not black); then, on
# a document whose pages take seconds to
# draw, "Pg. Siguiente" followed by a second "Pg. Siguiente" and "Firmar" while page 2 is drawn:
# the window says what it draws, shows the busy pointer, and afterwards shows page 2, with no
# third page and no signing begun. Usage: scripts/screenshots-loading.sh [output folder] (default:
# build/screenshots).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/screenshot-lib.sh" "$@"

make_signer_files
mkdir docs
make_pdf docs/contrato.pdf 2 12
make_pdf docs/lento.pdf 1 4
make_pdf docs/tres.pdf 3 6
printf 'esto no es un PDF\n' >docs/roto.pdf

./plumark &
pid=$!
panel=$(login_signer)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$panel")"
button() { # a tool button, by its centre's offset from the window's middle
    xdotool mousemove --window "$panel" $((WIDTH / 2 + $1)) 108 click 1
}
open_document() {
    button -366
    window "Abrir documento PDF" >/dev/null
    sleep 0.5
    xdotool type "$work/docs/$1"
    xdotool key Return
}

open_document contrato.pdf
sleep 2
button 180 # "Pg. Siguiente"
sleep 1.5
xdotool mousemove --window "$panel" $((WIDTH / 2 - 150)) 420 mousedown 1 \
    mousemove --window "$panel" $((WIDTH / 2 - 20)) 470 \
    mousemove --window "$panel" $((WIDTH / 2 + 110)) 500 mouseup 1
shot "$panel" loading-before

open_document roto.pdf
box=$(window "Dizovere de PDF")
shot "$box" loading-failed-box
xdotool windowfocus --sync "$box" key Return
shot "$panel" loading-failed-after

# A document protected by a password says so.
qpdf --encrypt secreto dueño 256 -- docs/contrato.pdf docs/protegido.pdf
open_document protegido.pdf
box=$(window "Dizovere de PDF")
shot "$box" loading-password-box
xdotool windowfocus --sync "$box" key Return

# A renderer that takes six seconds; a window passes over the main window while it draws.
tool=bin/poppler/Library/bin/pdftoppm
rm "$tool"
printf '#!/bin/sh\nsleep 6\nexec /usr/bin/pdftoppm "$@"\n' >"$tool"
chmod +x "$tool"
convert -size 420x260 xc:'#3a6ea5' "$work/cubre.png"
open_document lento.pdf
sleep 1
display -geometry +$((X + 250))+$((Y + 250)) "$work/cubre.png" &
cover=$!
sleep 1
import -window root "$out/loading-slow-covered-screen.png"
kill "$cover"
sleep 1
shot "$panel" loading-slow-waiting
sleep 5
shot "$panel" loading-slow-done

# Clicks while page 2 of a slow document is drawn are dropped.
open_document tres.pdf
sleep 7.5
xdotool mousemove --window "$panel" $((WIDTH / 2 - 150)) 420 mousedown 1 \
    mousemove --window "$panel" $((WIDTH / 2 + 110)) 500 mouseup 1
button 180 # "Pg. Siguiente"
sleep 2
shot "$panel" loading-clicks-drawing
cursor_shot loading-clicks-pointer
button 180  # "Pg. Siguiente" again
button -189 # "Firmar"
sleep 6
shot "$panel" loading-clicks-after
for title in "Ingrese clave del token o certificado PFX:" "DIZOVERE"; do
    if xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
        echo "A box opened after the drawing: $title" >&2
        exit 1
    fi
done
kill "$pid"
echo "Screenshots in $out"
