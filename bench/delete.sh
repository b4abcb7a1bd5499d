#!/bin/sh
# Deletion speed: NUKO against rm -rf and find -delete on identical trees of 100,000 small
# files of 64 bytes, in one of four shapes (SHAPE, default tree):
#   tree  10 directories of 100 directories of 100 files (1,000 directories)
#   flat  all 100,000 files in one directory
#   wide  100 directories of 1,000 files
#   deep  2,500 chains of directories 40 levels deep, one file in each directory
#
# The tree is made once, from a fixed pattern, in <work>/master, and copied afresh (cp -a,
# then sync) before every timed run, so that each tool meets the same tree on disk and in the
# cache. Each run times, in rotating order,
#   nuko C:<work>/n /S /D /N /L   (drive C: is the Linux root with OS2_DRIVES unset, so
#                                  C:/x/y is /x/y; a name must not begin with a slash)
#   rm -rf <work>/r
#   find <work>/f -delete
# checks that each removed its whole tree, and prints the median of each tool, NUKO's ratio
# to each, and NUKO's peak memory (maximum resident set over the runs, from wait4).
#
# Usage: [SHAPE=tree|flat|wide|deep] bench/delete.sh [work-directory [runs]]
#        (default bench/work/delete, 5 runs). bench/tmpfs.sh runs it on a fresh tmpfs.
# NUKO=path/to/nuko selects the binary (default build/nuko, from
# `cmake --workflow --preset release`, which this script runs when build/nuko is missing).
# Targets: NUKO within 1.3x of rm -rf, peak memory at most 16 MiB.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$here/bench/work/delete}
runs=${2:-5}
shape=${SHAPE:-tree}
nuko=${NUKO:-$here/build/nuko}
timed="python3 $here/bench/timed.py"

mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ ! -x "$nuko" ]; then
    [ -n "${NUKO:-}" ] && { echo "no $nuko" >&2; exit 1; }
    (cd "$here" && cmake --workflow --preset release >/dev/null)
fi

master=$work/master-$shape
if [ ! -f "$master/.complete" ]; then
    rm -rf "$master"
    python3 - "$master" "$shape" <<'PY'
import os, sys
root, shape = sys.argv[1], sys.argv[2]
data = b"0123456789abcdef" * 4
def files(folder, count):
    os.makedirs(folder, exist_ok=True)
    for c in range(count):
        with open(f"{folder}/f{c:05d}.dat", "wb") as out:
            out.write(data)
if shape == "tree":
    for a in range(10):
        for b in range(100):
            files(f"{root}/d{a:02d}/e{b:03d}", 100)
elif shape == "flat":
    files(root, 100000)
elif shape == "wide":
    for a in range(100):
        files(f"{root}/d{a:03d}", 1000)
elif shape == "deep":
    for a in range(2500):
        folder = f"{root}/c{a:04d}"
        for level in range(40):
            folder += f"/l{level:02d}"
            files(folder, 1)
else:
    sys.exit(f"unknown shape {shape}")
PY
    touch "$master/.complete"
fi

fresh() {
    rm -rf "$1"
    cp -a "$master" "$1"
    rm -f "$1/.complete"
    sync
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/nuko.times"
: > "$work/rm.times"
: > "$work/find.times"
: > "$work/nuko.rss"

# One timed run: appends seconds to <tool>.times (and NUKO's peak KiB to nuko.rss).
measure() {
    tool=$1
    shift
    set -- $($timed "$@")
    echo "$1" >> "$work/$tool.times"
    [ "$tool" = nuko ] && echo "$2" >> "$work/nuko.rss"
    return 0
}

runNuko() { measure nuko env -u OS2_DRIVES -u NUKO-DEFAULT-OPTIONS "$nuko" "C:$work/n" /S /D /N /L; }
runRm() { measure rm rm -rf "$work/r"; }
runFind() { measure find find "$work/f" -delete; }

i=0
while [ "$i" -lt "$runs" ]; do
    fresh "$work/n"
    fresh "$work/r"
    fresh "$work/f"
    case $((i % 3)) in
        0) runNuko; runRm; runFind ;;
        1) runRm; runFind; runNuko ;;
        2) runFind; runNuko; runRm ;;
    esac
    for t in n r f; do
        [ ! -e "$work/$t" ] || { echo "the tree $work/$t was not removed whole" >&2; exit 1; }
    done
    i=$((i + 1))
done

n=$(median < "$work/nuko.times")
r=$(median < "$work/rm.times")
f=$(median < "$work/find.times")
rss=$(sort -n "$work/nuko.rss" | tail -1)
# The ratio of each run's pair, NUKO's time over rm's, and their median: the two ran on the
# same tree one right after the other, so a slow moment of the machine counts for both.
pairs=$(paste "$work/nuko.times" "$work/rm.times" | awk '{ print $1 / $2 }' | median)
fs=$(stat -f -c %T "$work")
echo "100000 files, shape $shape, on $fs, median of $runs runs"
printf 'nuko /S /D /N /L  %8.3f s\n' "$n"
printf 'rm -rf            %8.3f s\n' "$r"
printf 'find -delete      %8.3f s\n' "$f"
awk -v n="$n" -v r="$r" -v f="$f" 'BEGIN {
    printf "nuko / rm -rf     %8.2f   (ratio of the medians)\n", n / r
    printf "nuko / find       %8.2f\n", n / f
}'
printf 'nuko / rm -rf     %8.2f   (median of the pairs; target 1.30 on tmpfs, 1.10 on disk)\n' "$pairs"
awk -v k="$rss" 'BEGIN { printf "nuko peak memory  %8.1f MiB (target 16)\n", k / 1024 }'
