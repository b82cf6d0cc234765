# Sourced by the drop test and the drag-watch benchmark: the real program logged in under a
# virtual X server with a window manager, in a throw-away copy of the installation folder with a
# private runtime folder (the single-instance lock lives there).
#
#   x_session INSTALL_DIR EMPTY_DB DRAGHELPER SCRIPT ARGS...
#       re-runs SCRIPT under its own X server unless it already runs under one, then lays out
#       $work (removed at exit), starts openbox and the program, logs in and sets $pid, $panel
#       (the main window) and its geometry
#   fail MESSAGE, window TITLE_REGEX, geometry WINDOW, glide X0 Y0 X1 Y1
# Exits 77 (skipped) where a tool is missing. Set $shots to a folder to keep a screenshot of a
# failure there.

fail() {
    echo "FAIL: $*" >&2
    [ -z "${shots:-}" ] || import -window root "$shots/failure.png"
    exit 1
}

window() { # waits for a visible window whose title matches and prints its id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    fail "no window '$1'"
}

geometry() { # X, Y, WIDTH, HEIGHT of the window's client area, and its centre cx, cy
    eval "$(xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ { print "X=" $2 } /Absolute upper-left Y/ { print "Y=" $2 }
        /^ *Width/ { print "WIDTH=" $2 } /^ *Height/ { print "HEIGHT=" $2 }' | tr -d ' ')"
    cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
}

glide() { # x0 y0 x1 y1: the pointer in ten relative steps, as a mouse moves it
    local x=$1 y=$2 nx ny
    for i in $(seq 10); do
        nx=$(($1 + ($3 - $1) * i / 10)) ny=$(($2 + ($4 - $2) * i / 10))
        xdotool mousemove_relative -- $((nx - x)) $((ny - y))
        x=$nx y=$ny
        sleep 0.03
    done
}

x_session() {
    local install="$1" empty_db="$2" helper="$3" script="$4"
    for tool in xvfb-run openbox xdotool xwininfo import convert; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
    done
    if [ -z "${DISPLAY:-}" ] || [ -z "${PLUMARK_OWN_X_SERVER:-}" ]; then
        shift 4
        PLUMARK_OWN_X_SERVER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$script" "$@"
    fi
    unset QT_QPA_PLATFORM
    work="$(mktemp -d)"
    session_pids=()
    trap 'for p in "${session_pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
    openbox & session_pids+=($!)
    cp -a "$install/." "$work/app"
    cp "$empty_db" "$work/app/conf/data.db"
    mkdir -p "$work/docs" && mkdir -m 700 "$work/run"
    export XDG_RUNTIME_DIR="$work/run"
    (cd "$work/app" && "$helper" account ana Clave.123) || fail "no account"
    sleep 0.5 # openbox takes the screen
    (cd "$work/app" && exec ./plumark) & pid=$!
    session_pids+=($pid)

    local login
    login=$(window '^Acceso a PDF Plumark$')
    xdotool windowfocus --sync "$login"
    xdotool type --delay 30 ana
    xdotool key Tab
    xdotool type --delay 30 Clave.123
    xdotool key Return
    panel=$(window '^PDF Plumark v')
    sleep 1
    geometry "$panel"
}
