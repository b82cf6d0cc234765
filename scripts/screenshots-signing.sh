#!/usr/bin/env bash
# Takes screenshots of a signing from the main window under a virtual X server, the way a user
# sees it: the question before an earlier signed file is replaced, the progress ring while the
# back end runs, the success box, and the about box's two tabs. Usage: scripts/screenshots-signing.sh [output folder] (default: build/screenshots).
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
python3 - docs/contrato.pdf <<'PY'
import sys
pages = 2
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (4 + 2 * i) for i in range(pages)), pages),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
for i in range(pages):
    text = "BT /F1 28 Tf 72 700 Td (Contrato de prueba) Tj 0 -40 Td /F1 16 Tf (Pagina %d de %d) Tj ET" % (i + 1, pages)
    objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * i))
    objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
pdf, offsets = b"%PDF-1.4\n", []
for n, body in enumerate(objs, 1):
    offsets.append(len(pdf))
    pdf += ("%d 0 obj\n%s\nendobj\n" % (n, body)).encode()
xref = len(pdf)
pdf += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
pdf += "".join("%010d 00000 n \n" % o for o in offsets).encode()
pdf += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)).encode()
open(sys.argv[1], "wb").write(pdf)
PY
# The back end starts three seconds late here, so that the ring is seen turning.
java=bin/plumark/runtime/bin/java
mv "$java" "$java-real"
printf '#!/bin/sh\n/bin/sleep 3\nexec "%s" "$@"\n' "$PWD/$java-real" >"$java"
chmod +x "$java"

./plumark &
pid=$!

# A new account through the registration window.
login=$(window "Acceso a PDF Plumark")
eval "$(xdotool getwindowgeometry --shell "$login")"
xdotool mousemove $((X + 175 + 120)) $((Y + 25 + 184 + 17)) click 1
users=$(window "Gestión de Usuarios")
xdotool windowfocus "$users"
sleep 0.3
xdotool type "123456785"
xdotool key Tab
xdotool type "Juan Perez"
xdotool key Tab
xdotool type "jperez"
xdotool key Tab
xdotool type "Clave.123"
xdotool key Tab space
box=$(window "DIZOVERE")
xdotool windowfocus "$box" key Return
sleep 0.5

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
