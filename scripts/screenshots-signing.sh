#!/usr/bin/env bash
# Takes screenshots of a signing from the main window under a virtual X server, the way a user
# sees it: the progress ring while the back end runs, the success box, and the about box's two
# tabs. Usage: scripts/screenshots-signing.sh [output folder] (default: build/screenshots).
# The program runs in a throw-away copy of the installation folder, with a window manager.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/screenshot-lib.sh" "$@"

# A key store, a signature picture and a two-page document, made on the spot.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 30 \
    -subj "/CN=Juan Perez/O=Plumark" 2>/dev/null
PFX_PASS=clave openssl pkcs12 -export -inkey key.pem -in cert.pem -name firmante \
    -out keystore/firmante.p12 -passout env:PFX_PASS
rm key.pem cert.pem
convert -size 180x70 xc:none -fill '#1f3a5f' -font DejaVu-Sans-Bold -pointsize 26 -gravity center \
    -annotate 0 'J. Perez' firmas/Firma-1.png
mkdir docs
page() { # number
    echo "BT /F1 28 Tf 72 700 Td (Contrato de prueba) Tj 0 -40 Td /F1 16 Tf (Pagina $1 de 2) Tj ET"
}
make_pdf docs/contrato.pdf "/MediaBox [0 0 612 792]" "$(page 1)" "/MediaBox [0 0 612 792]" "$(page 2)"
# The back end starts three seconds late here, so that the ring is seen turning.
java=bin/plumark/runtime/bin/java
mv "$java" "$java-real"
printf '#!/bin/sh\n/bin/sleep 3\nexec "%s" "$@"\n' "$PWD/$java-real" >"$java"
chmod +x "$java"

./plumark &
pid=$!

# A new account through the registration window.
register 123456785 "Juan Perez" jperez Clave.123

# The key-store profile, as the configuration form saves it.
sqlite3 conf/data.db "INSERT INTO perfiles (cod_usuario, metodo_firma, visible, reason, location, certlevel,
    sigfield, pkcs11path, keystorepath, signimage, apitokenkey, secretkey, apiurl, purpose, entity,
    open_signed, open_folder, add_qr, qr_url, url_descr) VALUES (1, 'stPFX', 1, 'Aprobado', 'Santiago',
    '0 - NO CERTIFICADO', '', '', 'firmante.p12', 'Firma-1.png', '', '', '', 'Desatendido', '', 'False',
    'False', 'False', '', '');"

xdotool windowfocus "$login"
xdotool type "Clave.123"
xdotool key Return
panel=$(window "PDF Plumark v.*")
shot "$panel" signing-main

# The document, its second page, and a rectangle drawn on it (places in the window's own
# coordinates: the tool bar's buttons, and the page from its top left corner at 220, 149).
click() { # window, x, y
    xdotool mousemove --window "$1" "$2" "$3" click 1
}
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

# "Firmar", the password, the ring while the back end runs, and the result.
click "$panel" 345 108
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
