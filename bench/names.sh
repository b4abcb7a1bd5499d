#!/bin/sh
# Name matching speed: a walk that matches 100,000 names against a mask and deletes nothing,
# NUKO before and after a change (NUKO_BEFORE), and find -iname, the tool a user would pick
# instead.
#
# The tree is made once: 100 directories of 1,000 empty files each, every name ASCII
# (f00000.dat ...), or with UNICODE=1 every name a word in Latin, Greek and Cyrillic letters
# (Ärger-00000-ΩЖ.dat ...). Each run times, in rotating order,
#   nuko C:<tree>/*.TMP /S /N /L      (no name matches, so every name is compared and nothing
#                                      is deleted; drive C: is the Linux root, so C:/x is /x)
#   the same with NUKO_BEFORE, when given
#   find <tree> -iname '*.tmp'
# and prints the median of each and the ratios.
#
# Usage: bench/names.sh [work-directory [runs]]   (default bench/work/names, 11 runs)
# NUKO=path/to/nuko selects the binary (default build/nuko, from
# `cmake --workflow --preset release`); NUKO_BEFORE=path/to/nuko the binary to compare with
# (for example one built from the commit before).
# Target: with ASCII names, no slower than before.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$here/bench/work/names}
runs=${2:-11}
nuko=${NUKO:-$here/build/nuko}
before=${NUKO_BEFORE:-}
unicode=${UNICODE:-0}
timed="python3 $here/bench/timed.py"

[ -x "$nuko" ] || { echo "no $nuko: run cmake --workflow --preset release" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "no $before" >&2; exit 1; }
mkdir -p "$work"
work=$(cd "$work" && pwd)

tree=$work/tree-$unicode
if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    python3 - "$tree" "$unicode" <<'PY'
import os, sys
root, unicode = sys.argv[1], sys.argv[2] == "1"
for d in range(100):
    folder = f"{root}/d{d:03d}"
    os.makedirs(folder)
    for f in range(1000):
        name = f"Ärger-{d:02d}{f:03d}-ΩЖ.dat" if unicode else f"f{d:02d}{f:03d}.dat"
        open(f"{folder}/{name}", "wb").close()
PY
    touch "$tree/.complete"
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/after.times"
: > "$work/before.times"
: > "$work/find.times"

measure() {
    tool=$1
    shift
    set -- $($timed "$@")
    echo "$1" >> "$work/$tool.times"
}

runAfter() { measure after env -u OS2_DRIVES -u NUKO-DEFAULT-OPTIONS "$nuko" "C:$tree/*.TMP" /S /N /L; }
runBefore() {
    [ -n "$before" ] || return 0
    measure before env -u OS2_DRIVES -u NUKO-DEFAULT-OPTIONS "$before" "C:$tree/*.TMP" /S /N /L
}
runFind() { measure find find "$tree" -iname '*.tmp'; }

# A first walk of each, untimed, so that every timed one meets a warm cache.
runAfter; runBefore; runFind
: > "$work/after.times"
: > "$work/before.times"
: > "$work/find.times"

i=0
while [ "$i" -lt "$runs" ]; do
    case $((i % 3)) in
        0) runAfter; runBefore; runFind ;;
        1) runBefore; runFind; runAfter ;;
        2) runFind; runAfter; runBefore ;;
    esac
    i=$((i + 1))
done
[ "$(ls "$tree/d099" | wc -l)" -eq 1000 ] || { echo "the tree lost files" >&2; exit 1; }

a=$(median < "$work/after.times")
f=$(median < "$work/find.times")
kind=ASCII
[ "$unicode" = 1 ] && kind="Latin, Greek and Cyrillic"
echo "100000 $kind names in 100 directories, none matching, median of $runs runs"
printf 'nuko *.TMP /S     %8.3f s\n' "$a"
if [ -n "$before" ]; then
    b=$(median < "$work/before.times")
    printf 'before            %8.3f s\n' "$b"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "nuko / before     %8.2f   (target 1.00)\n", a / b }'
fi
printf 'find -iname       %8.3f s\n' "$f"
awk -v a="$a" -v f="$f" 'BEGIN { printf "nuko / find       %8.2f\n", a / f }'
