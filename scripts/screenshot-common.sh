# Shared by the screenshot scripts; source it first: . "$(dirname "${BASH_SOURCE[0]}")/screenshot-common.sh"
# The calling script runs again under a virtual X server of its own, in a throw-away copy of the
# installation folder with an empty database (the current directory from here on), with $out the
# folder for its pictures (its first argument, default build/screenshots). Programs it starts and
# adds to pids are ended when it ends.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${PLUMARK_BUILD_DIR:-$(dirname "$here")/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
mkdir -p "$out"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out"
fi

work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
cp -a "$build/install/." "$work/"
cp "$build/testdata/empty.db" "$work/conf/data.db"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"

start_window_manager() { # windows are activated, and stacked over their owners, as on a desktop
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 0.5
}

start_program() {
    ./plumark &
    pids+=($!)
}

window() { # waits for a window with this title and prints its id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "no window '$1'" >&2
    return 1
}
