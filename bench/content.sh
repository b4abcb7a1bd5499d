#!/bin/sh
# Content search speed: NUKO /A: against grep -rlF | xargs rm on the same files.
#
# 200 files of 5 MiB of random bytes (generated once, from a fixed seed, and kept in
# $BENCH_DIR/master-<count>-<size>); every second file holds a 20-byte string a few KiB before
# its end (in the last quarter of a small file). COUNT and SIZE (bytes) choose another set:
# COUNT=10000 SIZE=4096 is the small-file search of a source tree. Each
# run copies the set twice, flushes the copies to disk and reads them once so that both tools
# start from a warm cache, then times
#   nuko C:/<dir> /A:<string> /N /L      (drive C: is the Linux root, so C:/tmp/... is /tmp/...;
#                                         a name must not begin with a slash)
#   grep -rlF <string> <dir> | xargs rm -f
# in alternating order, and prints the median of each and their ratio.
#
# Usage: bench/content.sh [runs]      (default 7)
# NUKO=path/to/nuko selects the binary (default build/nuko, from
# `cmake --workflow --preset release`); BENCH_DIR the work area (default /tmp/nuko-bench,
# about 3 GiB).
set -eu

runs=${1:-7}
here=$(cd "$(dirname "$0")/.." && pwd)
nuko=${NUKO:-$here/build/nuko}
work=${BENCH_DIR:-/tmp/nuko-bench}
needle=NUKO-BENCH-NEEDLE-20
files=${COUNT:-200}
size=${SIZE:-5242880}

case $work in /*) ;; *) echo "BENCH_DIR must be absolute" >&2; exit 1 ;; esac
[ -x "$nuko" ] || { echo "no $nuko: run cmake --workflow --preset release" >&2; exit 1; }

master=$work/master-$files-$size
if [ ! -f "$master/.complete" ]; then
    rm -rf "$master"
    mkdir -p "$master"
    python3 - "$master" "$needle" "$files" "$size" <<'PY'
import random, sys
folder, needle, count, size = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(20240501)
tail = min(4096, size // 4)
for i in range(count):
    data = bytearray(rng.randbytes(size))
    if i % 2 == 0:
        at = len(data) - tail - (37 * i) % (tail - len(needle))
        data[at:at + len(needle)] = needle
    with open(f"{folder}/f{i:03d}.bin", "wb") as out:
        out.write(data)
PY
    touch "$master/.complete"
fi

now() { date +%s%N; }

# A fresh copy of the set, on disk and in the page cache.
fresh() {
    rm -rf "$1"
    mkdir -p "$1"
    cp "$master"/f*.bin "$1"/
    sync
    cat "$1"/f*.bin > /dev/null
}

left() { find "$1" -name 'f*.bin' | wc -l; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

nukoTimes=$work/nuko.times
grepTimes=$work/grep.times
: > "$nukoTimes"
: > "$grepTimes"
timeNuko() {
    t0=$(now)
    "$nuko" "C:$work/a" "/A:$needle" /N /L
    echo $(( ($(now) - t0) / 1000 )) >> "$nukoTimes"
}
timeGrep() {
    t0=$(now)
    grep -rlF "$needle" "$work/b" | xargs rm -f
    echo $(( ($(now) - t0) / 1000 )) >> "$grepTimes"
}
i=0
while [ "$i" -lt "$runs" ]; do
    fresh "$work/a"
    fresh "$work/b"
    if [ $((i % 2)) -eq 0 ]; then timeNuko; timeGrep; else timeGrep; timeNuko; fi
    for side in a b; do
        [ "$(left "$work/$side")" -eq $((files / 2)) ] ||
            { echo "$side: $(left "$work/$side") files left, not $((files / 2))" >&2; exit 1; }
    done
    [ "$(ls "$work/a")" = "$(ls "$work/b")" ] || { echo "the two tools kept different files" >&2; exit 1; }
    i=$((i + 1))
done
rm -rf "$work/a" "$work/b"

n=$(median < "$nukoTimes")
g=$(median < "$grepTimes")
pairs=$(paste "$nukoTimes" "$grepTimes" | awk '{ print $1 / $2 }' | median)
echo "files: $files x $size bytes, half with a 20-byte string near the end, on $(stat -f -c %T "$work"); runs: $runs"
echo "nuko /A: median: $((n / 1000)) ms"
echo "grep -rlF | xargs rm median: $((g / 1000)) ms"
awk -v n="$n" -v g="$g" 'BEGIN { printf "ratio nuko/grep: %.2f (of the medians)\n", n / g }'
echo "ratio nuko/grep: $pairs (median of the pairs)"
