#!/usr/bin/env bash
# The drop zone with the real program under a virtual X server and a window manager. xdotool
# holds the left button and moves the pointer; the zone must light while a drag is over the main
# window and go dark outside it, at the release and while the window is moved by its title bar;
# a file dragged from another program (draghelper) and dropped on the window must load.
#
# Usage: xdrop.sh INSTALL_DIR EMPTY_DB DRAGHELPER [SCREENSHOT_DIR]
# Exits 77 (skipped) where the tools are missing. Screenshots of the zone at rest, lit and after
# the drop are left in SCREENSHOT_DIR.
set -euo pipefail
install="$1" empty_db="$2" helper="$3" shots="${4:-}"
[ -z "$shots" ] || mkdir -p "$shots"
. "$(dirname "$0")/xsession.sh"
x_session "$install" "$empty_db" "$helper" "$0" "$@"
doc="$work/docs/muestra.pdf"
"$helper" pdf "$doc"

# The share of the screen in one exact colour.
share() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -alpha off -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:mean]' info:
}
yellow() { sleep 0.4; share '#FFFF00'; }
lit() { awk -v s="$(yellow)" 'BEGIN { exit !(s > 0.05) }' || fail "zone not lit: $1"; }
dark() { awk -v s="$(yellow)" 'BEGIN { exit !(s == 0) }' || fail "zone lit: $1"; }
shot() { [ -z "$shots" ] || cp "$work/screen.png" "$shots/$1.png"; }

dark "at rest"
shot zone-rest

# A drag that starts on the desktop: lit over the window, dark outside it and at the release.
xdotool mousemove 1240 1000 mousedown 1
glide 1240 1000 $cx $cy
lit "plain drag inside"
shot zone-lit
glide $cx $cy 1240 1000
dark "plain drag outside"
glide 1240 1000 $cx $cy
lit "plain drag back inside"
xdotool mouseup 1
dark "after the release"

# Moving the window by its title bar never lights it.
before="$X,$Y"
xdotool mousemove $cx $((Y - 8)) mousedown 1
glide $cx $((Y - 8)) $((cx + 60)) $((Y + 40))
dark "moving the window"
xdotool mouseup 1
sleep 0.3
geometry "$panel"
[ "$X,$Y" != "$before" ] || fail "the window did not move"
# ...and from the next tick on, a drag over it lights it again.
xdotool mousemove 1240 1000 mousedown 1
glide 1240 1000 $cx $cy
lit "drag after the move"
xdotool mouseup 1

# A file dragged from another program: lit inside, dark outside, loaded when dropped.
"$helper" drag "$doc" 20 900 >"$work/drag.out" & session_pids+=($!)
window '^Arrastre de prueba$' >/dev/null
sleep 0.5
xdotool mousemove 100 950 mousedown 1
glide 100 950 130 960
glide 130 960 $cx $cy
lit "file drag inside"
glide $cx $cy 100 1000
dark "file drag outside"
glide 100 1000 $cx $cy
lit "file drag back inside"
xdotool mouseup 1
for _ in $(seq 50); do [ -s "$work/drag.out" ] && break; sleep 0.1; done
[ "$(cat "$work/drag.out")" = copy ] || fail "the drop was not taken: '$(cat "$work/drag.out")'"
sleep 1
dark "after the drop"
shot dropped
awk -v s="$(share '#CC00CC')" 'BEGIN { exit !(s > 0.05) }' || fail "the dropped document is not shown"
echo "PASS"
