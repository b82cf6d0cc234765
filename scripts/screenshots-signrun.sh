#!/usr/bin/env bash
# Takes screenshots of the checks before a signing and of a signing cut short, under a virtual X
# server, the way a user sees them: an output that is a named pipe refused before any password,
# a link at the output that leads nowhere asked about, and a run that never ends (a token waiting
# for ever) cancelled by closing the main window. Usage: scripts/screenshots-signrun.sh [output
# folder] (default: build/screenshots). The program runs in a throw-away copy of the installation
# folder, with a window manager.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/screenshot-lib.sh" "$@"

make_signer_files
mkdir docs
make_pdf docs/contrato.pdf 1 3
# The back end never ends here: it waits as a token's library waiting on a PIN pad nobody touches,
# and notes its process id.
java=bin/plumark/runtime/bin/java
printf '#!/bin/sh\necho $$ > "%s/backend.pid"\nexec /bin/sleep 600\n' "$work" >"$java"
chmod +x "$java"

start_as_signer
click "$panel" 168 108
window "Abrir documento PDF" >/dev/null
sleep 0.5
xdotool type "$work/docs/contrato.pdf"
xdotool key Return
sleep 1.5

# A named pipe where the signed file would go: refused at once, no password asked.
mkfifo docs/contrato_signed.pdf
click "$panel" 345 108
box=$(window "DIZOVERE")
shot "$box" output-pipe-refused
xdotool windowfocus "$box" key Return
sleep 0.5
[ -p docs/contrato_signed.pdf ] || { echo "the pipe was replaced" >&2; exit 1; }
rm docs/contrato_signed.pdf

# A link that leads nowhere: the replace question, and No keeps it.
ln -s docs/borrado.pdf docs/contrato_signed.pdf
click "$panel" 345 108
question=$(window "DIZOVERE")
shot "$question" output-dangling-link-question
xdotool windowfocus "$question" key Return
sleep 0.5
[ -L docs/contrato_signed.pdf ] || { echo "the link was replaced" >&2; exit 1; }
rm docs/contrato_signed.pdf

# A run that never ends. "Salir" asks whether to cancel it; Enter keeps the default No.
click "$panel" 345 108
ask=$(window "Ingrese clave del token o certificado PFX:")
xdotool type "clave"
xdotool key Return
window "Firmando..." >/dev/null
sleep 1
click "$panel" 897 108
question=$(window "DIZOVERE")
shot "$question" cancel-question
import -window root "$out/cancel-question-screen.png"
xdotool windowfocus "$question" key Return
sleep 1
backend=$(cat backend.pid)
kill -0 "$backend" || { echo "No ended the run" >&2; exit 1; }
shot "$panel" cancel-declined

# Again, and "Sí" (Alt+S): the back end ends and the window closes, back to the login window.
click "$panel" 897 108
question=$(window "DIZOVERE")
xdotool windowfocus "$question" key alt+s
login=$(window "Acceso a PDF Plumark")
sleep 0.5
import -window root "$out/cancel-accepted-screen.png"
if kill -0 "$backend" 2>/dev/null; then
    echo "the back end still runs" >&2
    exit 1
fi
[ ! -e docs/contrato_signed.pdf ] || { echo "something was left at the output" >&2; exit 1; }
echo "Screenshots in $out"
