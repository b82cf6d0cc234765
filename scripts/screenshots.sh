#!/usr/bin/env bash
# Takes screenshots of the login and registration windows under a virtual X server, the way a
# user sees them. Usage: scripts/screenshots.sh [output folder] (default: build/screenshots).
# The program runs in a throw-away copy of the installation folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${PLUMARK_BUILD_DIR:-$(dirname "$here")/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
mkdir -p "$out"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out"
fi

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -a "$build/install/." "$work/"
cp "$build/testdata/empty.db" "$work/conf/data.db"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"
./plumark &
pid=$!

window() { # waits for a window with this title and prints its id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "no window '$1'" >&2
    return 1
}
shot() { # window id, file name
    sleep 0.4
    import -window root "$out/$2-screen.png"
    import -window "$1" "$out/$2.png"
}

login=$(window "Acceso a PDF Plumark")
xdotool windowfocus "$login"
xdotool type --window "$login" "JPerez"
shot "$login" login

# The pointer over the registration link, then a click on it.
eval "$(xdotool getwindowgeometry --shell "$login")"
xdotool mousemove $((X + 175 + 120)) $((Y + 25 + 184 + 17))
shot "$login" login-link-hover
xdotool click 1
users=$(window "Gestión de Usuarios")
shot "$users" registration
xdotool windowfocus "$users"
xdotool key Return # an empty RUT: nothing happens
xdotool type "123456784"
xdotool key Tab
sleep 0.5
shot "$(xdotool getactivewindow 2>/dev/null || echo "$users")" registration-invalid-rut
echo "Screenshots in $out"
