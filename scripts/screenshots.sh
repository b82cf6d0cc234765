#!/usr/bin/env bash
# Takes screenshots of the login and registration windows under a virtual X server, the way a
# user sees them. Usage: scripts/screenshots.sh [output folder] (default: build/screenshots).
# The program runs in a throw-away copy of the installation folder, with a window manager.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/screenshot-lib.sh" "$@"
./plumark &
pid=$!

login=$(window "Acceso a PDF Plumark")
xdotool windowfocus "$login"
xdotool type --window "$login" "JPerez"
shot "$login" login

# The pointer over the registration link, then a click on it.
eval "$(xdotool getwindowgeometry --shell "$login")"
xdotool mousemove $((X + 175 + 57)) $((Y + 25 + 152 + 14))
shot "$login" login-accept-hover
xdotool mousemove $((X + 175 + 182)) $((Y + 25 + 152 + 14))
shot "$login" login-exit-hover
xdotool mousedown 1
shot "$login" login-exit-pressed
xdotool mousemove $((X + 175 + 120)) $((Y + 25 + 184 + 17)) # away before the release: no click
xdotool mouseup 1
shot "$login" login-link-hover
xdotool click 1
users=$(window "Gestión de Usuarios")
shot "$users" registration
xdotool windowfocus "$users"
xdotool key Return # an empty RUT: nothing happens
xdotool type "123456784"
xdotool key Tab
box=$(window "DIZOVERE")
shot "$box" registration-invalid-rut
xdotool windowfocus "$box" key Return

# A registration: the login window comes back with the new name, ready for the password.
sleep 0.3
xdotool windowfocus "$users"
xdotool type "123456785"
xdotool key Tab
xdotool type "Juan Pérez"
xdotool key Tab
xdotool type "JPerez"
xdotool key Tab
xdotool type "Clave.123"
shot "$users" registration-filled
xdotool key Tab space
box=$(window "DIZOVERE")
shot "$box" registration-done
xdotool windowfocus "$box" key Return
sleep 0.5
shot "$login" login-after-registration
xdotool windowfocus "$login"
xdotool type "Clave.123"
xdotool key Return
panel=$(window "PDF Plumark v.*")
shot "$panel" main-window
kill -0 "$pid"
echo "Screenshots in $out"
