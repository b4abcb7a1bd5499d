#!/bin/sh
# Content search speed: NUKO /S /A: against grep -rlF | xargs rm, and against ripgrep's
# rg -alF | xargs rm where rg is installed (Debian package ripgrep), on the same files.
#
# 200 files of 5 MiB of random bytes (generated once, from a fixed seed, and kept in
# $BENCH_DIR/master-<count>-<size>-<dirs>); every second file holds a 20-byte string a few KiB
# before its end (in the last quarter of a small file). COUNT and SIZE (bytes) choose another
# set, DIRS the number of directories it is spread over (default 1): COUNT=10000 SIZE=4096
# DIRS=100 is the small-file search of a source tree, COUNT=100 SIZE=4194304 the large files
# that ripgrep is measured on. Each run copies the set once per tool, flushes the copies to
# disk and reads them once so that every tool starts from a warm cache, then times, in
# rotating order,
#   nuko C:/<dir> /S /A:<string> /N /L   (drive C: is the Linux root, so C:/tmp/... is
#                                         /tmp/...; a name must not begin with a slash)
#   grep -rlF <string> <dir> | xargs rm -f
#   rg -alF <string> <dir> | xargs rm -f (-a: random bytes hold NUL bytes, at which rg would
#                                         stop searching a file)
# checks that every tool deleted the same files and just those, and prints the median of each
# and NUKO's ratio to each. Without rg its row is skipped, and the script says so.
# NUKO_THREADS reaches NUKO as it is set.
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
dirs=${DIRS:-1}

case $work in /*) ;; *) echo "BENCH_DIR must be absolute" >&2; exit 1 ;; esac
[ -x "$nuko" ] || { echo "no $nuko: run cmake --workflow --preset release" >&2; exit 1; }
tools="nuko grep"
if command -v rg > /dev/null 2>&1; then
    tools="$tools rg"
else
    echo "rg is not installed (Debian package ripgrep): its row is skipped"
fi

master=$work/master-$files-$size-$dirs
if [ ! -f "$master/.complete" ]; then
    rm -rf "$master"
    mkdir -p "$master"
    python3 - "$master" "$needle" "$files" "$size" "$dirs" <<'PY'
import os, random, sys
root, needle = sys.argv[1], sys.argv[2].encode()
count, size, dirs = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
rng = random.Random(20240501)
tail = min(4096, size // 4)
each = (count + dirs - 1) // dirs
for i in range(count):
    folder = root if dirs == 1 else f"{root}/d{i // each:03d}"
    os.makedirs(folder, exist_ok=True)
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
    cp -a "$master" "$1"
    rm -f "$1/.complete"
    sync
    find "$1" -type f -exec cat {} + > /dev/null
}

# The files left, one name a line, relative to the copy.
left() { (cd "$1" && find . -type f | sort); }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for tool in $tools; do : > "$work/$tool.times"; done
run() {
    t0=$(now)
    case $1 in
        nuko) env -u OS2_DRIVES -u NUKO-DEFAULT-OPTIONS "$nuko" "C:$work/nuko" /S "/A:$needle" /N /L > /dev/null ;;
        grep) grep -rlF "$needle" "$work/grep" | xargs rm -f ;;
        rg) rg -alF "$needle" "$work/rg" | xargs rm -f ;;
    esac
    echo $((($(now) - t0) / 1000)) >> "$work/$1.times"
}

# The tools, the first `$1` of them moved to the end.
rotated() {
    by=$1
    set -- $tools
    while [ "$by" -gt 0 ]; do
        first=$1
        shift
        set -- "$@" "$first"
        by=$((by - 1))
    done
    echo "$@"
}

count=$(echo $tools | wc -w)
kept=$(left "$master" | grep -v '^\./\.complete$' | awk -F/ '{ n = $NF; sub(/^f/, "", n); sub(/\.bin$/, "", n); if (n % 2) print }')
i=0
while [ "$i" -lt "$runs" ]; do
    for tool in $tools; do fresh "$work/$tool"; done
    for tool in $(rotated $((i % count))); do run "$tool"; done
    for tool in $tools; do
        [ "$(left "$work/$tool")" = "$kept" ] ||
            { echo "$tool: $(left "$work/$tool" | wc -l) files left, not the $((files / 2)) without the string" >&2; exit 1; }
    done
    i=$((i + 1))
done
for tool in $tools; do rm -rf "${work:?}/$tool"; done

fs=$(stat -f -c %T "$work")
n=$(median < "$work/nuko.times")
echo "files: $files x $size bytes in $dirs directories, half with a 20-byte string near the end," \
    "on $fs; runs: $runs; NUKO_THREADS=${NUKO_THREADS:-unset}"
echo "tool                        median   nuko to it: of the medians, median of the pairs"
row="row: content $files-$size $fs"
for tool in $tools; do
    case $tool in
        nuko) label="nuko /S /A: /N /L" ;;
        grep) label="grep -rlF | xargs rm" ;;
        rg) label="rg -alF | xargs rm" ;;
    esac
    t=$(median < "$work/$tool.times")
    if [ "$tool" = nuko ]; then
        awk -v l="$label" -v t="$t" 'BEGIN { printf "%-25s %8.0f ms\n", l, t / 1000 }'
        continue
    fi
    pairs=$(paste "$work/nuko.times" "$work/$tool.times" | awk '{ print $1 / $2 }' | median)
    awk -v l="$label" -v t="$t" -v n="$n" -v p="$pairs" \
        'BEGIN { printf "%-25s %8.0f ms  %6.2f  %6.2f\n", l, t / 1000, n / t, p }'
    row="$row nuko/$tool=$(awk -v p="$pairs" 'BEGIN { printf "%.2f", p }')"
done
echo "$row"
