#!/usr/bin/env bash
# The main window's load and page flip at a device pixel ratio of 2 against ratio 1: runs
# bench_mainwin at each ratio in turn, pairs after pairs, and prints the median over the pairs of
# the ratio-2 window time divided by the ratio-1 one (neighbouring runs share the machine's load).
#
#   bash ../bench/mainwin/density.sh [pairs] [rounds per run]      (from build/; default 9 and 9)
set -euo pipefail
pairs=${1:-9}
rounds=${2:-9}
bench="$(dirname "$0")/../../build/bench/mainwin/bench_mainwin"
[ -x "$bench" ] || bench=./bench/mainwin/bench_mainwin
window_ms() { # what ("load page 1" or "next page"), then bench_mainwin's output on stdin
    sed -n "s/^$1: window \([0-9.]*\) ms.*/\1/p"
}
for _ in $(seq "$pairs"); do
    one=$(QT_SCALE_FACTOR=1 "$bench" "$rounds" 2>/dev/null)
    two=$(QT_SCALE_FACTOR=2 "$bench" "$rounds" 2>/dev/null)
    for what in "load page 1" "next page"; do
        echo "$what $(window_ms "$what" <<<"$one") $(window_ms "$what" <<<"$two")"
    done
done | python3 -c '
import sys, statistics
rows = {}
for line in sys.stdin:
    *what, one, two = line.split()
    rows.setdefault(" ".join(what), []).append((float(one), float(two)))
for what, pairs in rows.items():
    print("%s: ratio 1 %.1f ms, ratio 2 %.1f ms (medians of %d runs); median of the pairs%s ratios %.3f" % (
        what, statistics.median(p[0] for p in pairs), statistics.median(p[1] for p in pairs), len(pairs),
        chr(39), statistics.median(p[1] / p[0] for p in pairs)))
'
