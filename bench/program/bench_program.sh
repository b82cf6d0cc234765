#!/usr/bin/env bash
# The program as a user starts it, under a virtual X server with a window manager: how long the
# login window takes to appear (next to a bare Qt window), and the program's resident memory once
# idle in the main window after a registration and a login, and again with a page shown.
#
#   bench/program/bench_program.sh [starts]      (default 15; needs a build: build/install)
#
# Each start runs in a throw-away copy of the installation folder with an empty database.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${PLUMARK_BUILD_DIR:-$(dirname "$(dirname "$here")")/build}"
starts="${1:-15}"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
openbox >/dev/null 2>&1 &
wm=$!
work="$(mktemp -d)"
pid=""
trap 'kill "$pid" "$wm" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -a "$build/install/." "$work/"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"
sleep 0.5

visible() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
window() { # waits for a window whose title matches and prints its id
    for _ in $(seq 300); do
        id=$(visible "$1") && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.02
    done
    echo "no window '$1'" >&2
    return 1
}
rss_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
fresh_db() { cp "$build/testdata/empty.db" conf/data.db; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

echo "load average before: $(loadavg)"

# Start to login window, each start cold but for the file cache, alternating with a bare Qt
# window of the same size (what any Qt program pays here).
shown_after() { # program, window title: milliseconds from the start until the window shows
    local t0
    t0=$(date +%s%N)
    "$1" &
    pid=$!
    until [ -n "$(visible "$2")" ]; do :; done
    echo $((($(date +%s%N) - t0) / 1000000))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
login_ms=()
bare_ms=()
for _ in $(seq "$starts"); do
    fresh_db
    login_ms+=("$(shown_after ./plumark "Acceso a PDF Plumark")")
    bare_ms+=("$(shown_after "$build/bench/program/bench_bare_window" "Ventana de referencia")")
done
printf 'login window shown after start: median %s ms (fastest %s); bare Qt window: median %s ms (fastest %s); %s starts each\n' \
    "$(printf '%s\n' "${login_ms[@]}" | median)" "$(printf '%s\n' "${login_ms[@]}" | sort -n | head -1)" \
    "$(printf '%s\n' "${bare_ms[@]}" | median)" "$(printf '%s\n' "${bare_ms[@]}" | sort -n | head -1)" "$starts"

# A registration, a login, the idle main window, then a page of a document.
fresh_db
./plumark &
pid=$!
login=$(window "Acceso a PDF Plumark")
eval "$(xdotool getwindowgeometry --shell "$login")"
xdotool mousemove $((X + 175 + 120)) $((Y + 25 + 184 + 17)) click 1 # the registration link
users=$(window "Gestión de Usuarios")
xdotool windowactivate --sync "$users"
xdotool type "123456785"
xdotool key Tab
xdotool type "Juan Perez"
xdotool key Tab
xdotool type "JPerez"
xdotool key Tab
xdotool type "Clave.123"
xdotool key Tab space
box=$(window "DIZOVERE")
xdotool windowactivate --sync "$box" key Return
sleep 0.5
xdotool windowactivate --sync "$login"
xdotool type "Clave.123"
xdotool key Return
panel=$(window "PDF Plumark v.*")
# The first activation warns that the account has no signing profile and opens the configuration
# form, which the user closes.
box=$(window "DIZOVERE")
xdotool windowactivate --sync "$box" key Return
form=$(window "Configuración de Firma")
xdotool windowactivate --sync "$form" key Escape
sleep 3
echo "idle main window after registration and login: $(rss_mib) MiB resident"

python3 - "$work/documento.pdf" <<'EOF'
import sys
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length 44 >>\nstream\nBT /F1 24 Tf 72 700 Td (Documento) Tj ET\nendstream"]
out, offsets = b"%PDF-1.7\n", []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
EOF
# "Cargar PDF", the first button of the tool bar, then the file dialog.
eval "$(xdotool getwindowgeometry --shell "$panel")"
xdotool windowactivate --sync "$panel"
xdotool mousemove $((X + 167)) $((Y + 88)) click 1
dialog=$(window "Abrir documento PDF")
xdotool windowactivate --sync "$dialog"
xdotool type "$work/documento.pdf"
xdotool key Return
sleep 3
echo "main window with a page shown: $(rss_mib) MiB resident"
echo "load average after: $(loadavg)"
