#!/usr/bin/env bash
# What the global drag watch costs: the program's CPU time, all threads, while it sits idle with
# its main window open (the watch installed) under a virtual X server, over SECONDS (10) of
#   - a still pointer,
#   - the pointer sweeping to and fro across the desktop below the main window at about 125
#     moves a second, as a mouse reports them: with the button up, then with it held (a drag
#     elsewhere on the screen, which the watch follows),
#   - the same sweeps across the main window: Qt's own handling of the pointer over its window,
#     then a drag that lights and darkens the drop zone at each crossing.
# Usage, after a build: bash bench/dropzone/watch_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build="$(realpath "${1:-$(dirname "$0")/../../build}")"
seconds="${2:-10}"
. "$(dirname "$0")/../../tests/dropzone/xsession.sh"
x_session "$build/install" "$build/testdata/empty.db" "$build/tests/dropzone/draghelper" "$0" "$build" "$seconds"

cpu_ns() { # CPU time of every thread of the program, in nanoseconds
    cat /proc/"$pid"/task/*/schedstat | awk '{ n += $1 } END { printf "%.0f", n }'
}
now_ns() { date +%s%N; }
sweeps() { # an xdotool command chain: horizontal sweeps of 12-pixel steps, 8 ms apart, for SECONDS
    local steps=$((seconds * 125)) dx=12 x=40
    for _ in $(seq "$steps"); do
        if [ $((x + dx)) -gt 1240 ] || [ $((x + dx)) -lt 40 ]; then dx=$((-dx)); fi
        x=$((x + dx))
        printf 'mousemove_relative -- %d 0 sleep 0.008 ' "$dx"
    done
}
measure() { # label, then the command that moves (or not) the pointer
    local label="$1" c0 t0 c1 t1
    shift
    c0=$(cpu_ns) t0=$(now_ns)
    "$@"
    c1=$(cpu_ns) t1=$(now_ns)
    kill -0 "$pid" || fail "the program ended"
    awk -v l="$label" -v c=$((c1 - c0)) -v t=$((t1 - t0)) \
        'BEGIN { printf "%-32s %6.2f %% of one core (%.1f ms CPU in %.1f s)\n", l, 100 * c / t, c / 1e6, t / 1e9 }'
}
drag() { xdotool mousedown 1; xdotool "$@"; xdotool mouseup 1; }

read -r -a chain <<<"$(sweeps)"
below=$((Y + HEIGHT + 40 < 1010 ? Y + HEIGHT + 40 : 1010))
sleep 2 # the window settles
echo "Drag watch: the program's CPU with its main window open, ${seconds} s per line"
measure "pointer still" sleep "$seconds"
for row in "below the window:$below" "across the window:$cy"; do
    xdotool mousemove 40 "${row#*:}"
    measure "moving ${row%:*}" xdotool "${chain[@]}"
    xdotool mousemove 40 "${row#*:}"
    measure "dragging ${row%:*}" drag "${chain[@]}"
done
