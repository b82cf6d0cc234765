#!/usr/bin/env bash
# Takes screenshots of the main window with a page and of the configuration form on a small
# screen and at twice the density, the way a user sees them, and chooses a signing method with the
# keyboard alone; then saves with the certification level emptied (the form scrolls to it), and
# opens the form and presses "Firmar" after another copy of the program changed the password. Usage: scripts/screenshots-screens.sh [output folder] (default:
# build/screenshots). Without a display it runs twice, each time under a virtual X server: a
# 1024 x 600 screen (screens-small-*.png), and a 2560 x 1600 screen with QT_SCALE_FACTOR=2
# (screens-double-*.png). With a display, it runs once there, its pictures named after
# PLUMARK_SHOTS (default "screens").
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${PLUMARK_SHOTS:-}" ]; then
    PLUMARK_SCREEN=1024x600x24 PLUMARK_SHOTS=screens-small "$0" "$@"
    PLUMARK_SCREEN=2560x1600x24 PLUMARK_SHOTS=screens-double QT_SCALE_FACTOR=2 "$0" "$@"
    exit
fi
. "$here/screenshot-lib.sh" "$@"
name="${PLUMARK_SHOTS:-screens}"
scale="${QT_SCALE_FACTOR:-1}"

# A key store, a signature picture and a one-page document longer than a small screen.
make_signer_files
mkdir docs
make_pdf docs/contrato.pdf 1 29

./plumark &
pid=$!

# A new account through the registration window, with a key-store profile.
panel=$(login_signer)
sleep 0.5
# The tool bar's buttons, from the middle of the window: "Cargar PDF" and "Configuración".
eval "$(xdotool getwindowgeometry --shell "$panel")"
button() { # offset of a tool button's centre from the window's middle, at scale 1
    xdotool mousemove --window "$panel" $((WIDTH / 2 + $1 * scale)) $((108 * scale)) click 1
}
xwininfo -id "$panel" | grep -E "Absolute|Width|Height" >"$out/$name-main-geometry.txt"
import -window root "$out/$name-main-empty-screen.png"

button -366
dialog=$(window "Abrir documento PDF")
sleep 0.5
xdotool type "$work/docs/contrato.pdf"
xdotool key Return
sleep 2
shot "$panel" "$name-main-page"

# The configuration form, and a method chosen with the keyboard: Tab to the pictures, Space.
button 271
form=$(window "Configuración de Firma")
sleep 0.5
shot "$form" "$name-config"
xdotool windowfocus --sync "$form" key --delay 150 Tab
shot "$form" "$name-config-focus"
xdotool key --delay 150 Tab space
shot "$form" "$name-config-keyboard"

# The certification level emptied and "Guardar" pressed from the bottom of the form: the form
# scrolls back up to the level, painted red. The wheel moves the form 150 pixels a notch.
at() { # a point of the form's content, its scroll position given, in window pixels
    xdotool mousemove --window "$form" $(((16 + $1) * scale)) $((($2 - $3) * scale)) click 1
}
wheel() { # notches: up (4) or down (5)
    xdotool mousemove --window "$form" $((370 * scale)) $((200 * scale)) click --repeat "$2" --delay 30 "$1"
}
wheel 4 12
wheel 5 4
at $((172 + 100)) $((666 + 13)) 600 # the certification level
xdotool key ctrl+a BackSpace
wheel 5 12
at $((561 + 65)) $((1092 + 18)) 720 # "Guardar"
box=$(window "DIZOVERE")
shot "$box" "$name-config-required-box"
xdotool windowfocus --sync "$box" key Return
shot "$form" "$name-config-required"
xdotool windowfocus --sync "$form" key Escape
sleep 0.5

# Another copy of the program changes the password of this account: the form, and "Firmar", say
# so and open nothing.
sqlite3 conf/data.db "UPDATE usuarios SET clave='cambiada en otra copia';"
button 271
box=$(window "PDF Plumark")
shot "$box" "$name-stale-config-box"
xdotool windowfocus --sync "$box" key Return
sleep 1
shot "$panel" "$name-stale-config-after"
button -184
box=$(window "PDF Plumark")
shot "$box" "$name-stale-sign-box"
xdotool windowfocus --sync "$box" key Return
sleep 1
shot "$panel" "$name-stale-sign-after"
echo "Screenshots in $out"
