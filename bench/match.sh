#!/bin/sh
# Wildcard matching alone: bench/match.cpp (100,000 names against five masks, 15 passes) built
# with -O2 from this tree and, when BEFORE_SRC names another source tree of the project (for
# example `git worktree add /tmp/before HEAD~1`), from that one too. The two run in turn, ROUNDS
# rounds each (default 9); the script prints the median over all passes of each and their ratio.
#
# With COUNT=1 (and valgrind installed) it also counts the instructions of one run of each
# under callgrind: on a busy machine the count is the steadier figure.
#
# Usage: bench/match.sh [unicode]      (ASCII names by default; "unicode" for Latin, Greek and
#                                       Cyrillic ones)
# Target: with ASCII names, no slower than before.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-ascii}
out=${TMPDIR:-/tmp}/nuko-match.$$
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT

build() {
    # The sources the matcher needs in that tree: wildcard.cpp and whatever it came with, in
    # platform/names/ or, in a tree from before the layer had folders, in platform/ itself.
    names=$1/platform/names
    [ -d "$names" ] || names=$1/platform
    sources=$names/wildcard.cpp
    [ -f "$names/characters.cpp" ] && sources="$sources $names/characters.cpp"
    g++ -std=c++20 -O2 -I"$1" -I"$names" -o "$2" "$here/bench/match.cpp" $sources
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

build "$here" "$out/after"
[ -z "${BEFORE_SRC:-}" ] || build "$BEFORE_SRC" "$out/before"
: > "$out/after.times"
: > "$out/before.times"
rounds=${ROUNDS:-9}
round=0
while [ "$round" -lt "$rounds" ]; do
    "$out/after" "$kind" 2>/dev/null >> "$out/after.times"
    [ -z "${BEFORE_SRC:-}" ] || "$out/before" "$kind" 2>/dev/null >> "$out/before.times"
    round=$((round + 1))
done
a=$(median < "$out/after.times")
printf '%s names, 5 masks x 100000 names, median of %s x 15 passes (processor time)\n' "$kind" "$rounds"
printf 'this tree   %8.2f ms\n' "$a"
if [ -n "${BEFORE_SRC:-}" ]; then
    b=$(median < "$out/before.times")
    printf 'before      %8.2f ms\n' "$b"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio       %8.2f   (target 1.00 for ASCII)\n", a / b }'
fi

if [ "${COUNT:-0}" = 1 ]; then
    count() {
        valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$1" "$kind" 2>&1 >/dev/null |
            awk '/refs:/ { gsub(",", "", $NF); print $NF }'
    }
    ia=$(count "$out/after")
    printf 'this tree   %14s instructions\n' "$ia"
    if [ -n "${BEFORE_SRC:-}" ]; then
        ib=$(count "$out/before")
        printf 'before      %14s instructions\n' "$ib"
        awk -v a="$ia" -v b="$ib" 'BEGIN { printf "ratio       %8.3f\n", a / b }'
    fi
fi
