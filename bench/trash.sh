#!/bin/sh
# Deletion into the Trash: NUKO with DELDIR=1 against trash-put (Debian's trash-cli) on
# identical trees of 10,000 small files in 100 directories, and NUKO without DELDIR for what
# keeping the files costs. The home trash is <work>/data/Trash (XDG_DATA_HOME), on the same
# file system as the trees, and is emptied before every run.
#
# Each run times, in rotating order,
#   DELDIR=1 nuko C:<work>/k /S /N /L
#   find <work>/t -type f -exec trash-put {} +
#   nuko C:<work>/u /S /N /L           (DELDIR unset: plain unlink)
# checks that no file is left in the trees and that both trashes hold all 10,000, and prints
# the median of each.
#
# Usage: bench/trash.sh [work-directory [runs]]   (default bench/work/trash, 3 runs)
# NUKO=path/to/nuko selects the binary (default build/nuko).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$here/bench/work/trash}
runs=${2:-3}
nuko=${NUKO:-$here/build/nuko}
timed="python3 $here/bench/timed.py"
command -v trash-put >/dev/null || { echo "trash-put is not installed (apt-get install trash-cli)" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ ! -x "$nuko" ]; then
    [ -n "${NUKO:-}" ] && { echo "no $nuko" >&2; exit 1; }
    (cd "$here" && cmake --workflow --preset release >/dev/null)
fi

master=$work/master
if [ ! -f "$master/.complete" ]; then
    rm -rf "$master"
    python3 - "$master" <<'PY'
import os, sys
root = sys.argv[1]
for a in range(100):
    folder = f"{root}/d{a:03d}"
    os.makedirs(folder)
    for c in range(100):
        with open(f"{folder}/f{c:03d}.dat", "wb") as out:
            out.write(b"0123456789abcdef" * 4)
PY
    touch "$master/.complete"
fi

fresh() {
    rm -rf "$1" "$work/data"
    cp -a "$master" "$1"
    rm -f "$1/.complete"
    sync
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
trashed() { ls "$work/data/Trash/files" 2>/dev/null | wc -l; }

: > "$work/keep.times"
: > "$work/put.times"
: > "$work/plain.times"

measure() {
    tool=$1
    shift
    set -- $($timed "$@")
    echo "$1" >> "$work/$tool.times"
}

env="env -u OS2_DRIVES -u NUKO-DEFAULT-OPTIONS -u DELDIR XDG_DATA_HOME=$work/data"
runKeep() {
    fresh "$work/k"
    measure keep $env DELDIR=1 "$nuko" "C:$work/k" /S /N /L
    [ "$(trashed)" -eq 10000 ] || { echo "nuko kept $(trashed) files" >&2; exit 1; }
}
runPut() {
    fresh "$work/t"
    measure put $env find "$work/t" -type f -exec trash-put {} +
    [ "$(trashed)" -eq 10000 ] || { echo "trash-put kept $(trashed) files" >&2; exit 1; }
}
runPlain() {
    fresh "$work/u"
    measure plain $env "$nuko" "C:$work/u" /S /N /L
}

i=0
while [ "$i" -lt "$runs" ]; do
    case $((i % 3)) in
        0) runKeep; runPut; runPlain ;;
        1) runPut; runPlain; runKeep ;;
        2) runPlain; runKeep; runPut ;;
    esac
    for t in k t u; do
        [ -z "$(find "$work/$t" -type f 2>/dev/null)" ] || { echo "files left in $work/$t" >&2; exit 1; }
    done
    i=$((i + 1))
done

k=$(median < "$work/keep.times")
p=$(median < "$work/put.times")
u=$(median < "$work/plain.times")
echo "10000 files in 100 directories, median of $runs runs"
printf 'DELDIR=1 nuko /S /N /L     %8.3f s\n' "$k"
printf 'trash-put (find -exec +)   %8.3f s\n' "$p"
printf 'nuko /S /N /L, no DELDIR   %8.3f s\n' "$u"
awk -v k="$k" -v p="$p" -v u="$u" 'BEGIN {
    printf "nuko / trash-put           %8.2f\n", k / p
    printf "keeping / plain deletion   %8.2f\n", k / u
}'
