# Sourced by the screenshot scripts, with their arguments ([output folder], default
# build/screenshots). Runs the script again under a virtual X server when there is no display;
# there, it lays out a throw-away copy of the installation folder with an empty database as the
# current directory, a private XDG_RUNTIME_DIR (the program's single-instance lock lives there),
# a window manager (without one no window is ever activated), and helpers to find windows and take
# pictures of them into $out.
build="${PLUMARK_BUILD_DIR:-$(dirname "$here")/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
mkdir -p "$out"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out"
fi

work="$(mktemp -d)"
pid=""
wm=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp -a "$build/install/." "$work/"
cp "$build/testdata/empty.db" "$work/conf/data.db"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
cd "$work"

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
