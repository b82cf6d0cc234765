#!/usr/bin/env bash
# Takes screenshots of a signing from the main window under a virtual X server, the way a user
# sees it: the question before an earlier signed file is replaced, the progress ring while the
# back end runs, the success box, and the about box's two tabs. Usage: scripts/screenshots-signing.sh [output folder] (default: build/screenshots).
# The program runs in a throw-away copy of the installation folder, with a window manager.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/screenshot-lib.sh" "$@"

# A key store, a signature picture and a two-page document, made on the spot.
make_signer_files
mkdir docs
make_pdf docs/contrato.pdf 2 0
# The back end starts three seconds late here, so that the ring is seen turning.
java=bin/plumark/runtime/bin/java
mv "$java" "$java-real"
printf '#!/bin/sh\n/bin/sleep 3\nexec "%s" "$@"\n' "$PWD/$java-real" >"$java"
chmod +x "$java"

# A new account through the registration window, with a key-store profile.
start_as_signer
shot "$panel" signing-main

# The document, its second page, and a rectangle drawn on it (places in the window's own
# coordinates: the tool bar's buttons, and the page from its top left corner at 220, 149).
click "$panel" 168 108
dialog=$(window "Abrir documento PDF")
sleep 0.5
shot "$dialog" open-dialog
xdotool type "$work/docs/contrato.pdf"
xdotool key Return
sleep 1.5
click "$panel" 713 108
sleep 1
xdotool mousemove --window "$panel" $((220 + 330)) $((149 + 330)) mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove --window "$panel" $((220 + 330 + step * 50)) $((149 + 330 + step * 25))
done
xdotool mouseup 1
sleep 0.3
shot "$panel" signing-rectangle

# A signed copy is already there (another signer sent it): "Firmar" asks first. Enter keeps the
# default No, and nothing happens; the second time "Sí" (Alt+S) goes on.
printf '%%PDF-1.4\n%% la copia de otro firmante\n' >docs/contrato_signed.pdf
cp docs/contrato_signed.pdf earlier-copy.pdf
click "$panel" 345 108
question=$(window "DIZOVERE")
shot "$question" replace-question
xdotool windowfocus "$question" key Return
sleep 1
cmp docs/contrato_signed.pdf earlier-copy.pdf
shot "$panel" replace-declined
if xdotool search --onlyvisible --name "^Ingrese clave del token o certificado PFX:\$" >/dev/null; then
    echo "a No went on to the password" >&2
    exit 1
fi
click "$panel" 345 108
question=$(window "DIZOVERE")
xdotool windowfocus "$question" key alt+s

# The password, the ring while the back end runs, and the result.
ask=$(window "Ingrese clave del token o certificado PFX:")
sleep 0.3
shot "$ask" password-box
xdotool type "clave"
xdotool key Return
ring=$(window "Firmando...")
shot "$ring" signing-progress
sleep 1
import -window root "$out/signing-progress-later-screen.png"
box=$(window "DIZOVERE")
shot "$box" signing-success
if cmp -s docs/contrato_signed.pdf earlier-copy.pdf; then
    echo "the earlier copy was not replaced" >&2
    exit 1
fi
xdotool windowfocus "$box" key Return
sleep 0.5
shot "$panel" signing-after

# The about box from the "Ayuda" menu, on each of its tabs.
click "$panel" 183 8
sleep 0.3
xdotool key Down Return
about=$(window "Acerca de: Plumark - UI")
shot "$about" about-version
click "$about" 128 21
shot "$about" about-license
echo "Screenshots in $out"
