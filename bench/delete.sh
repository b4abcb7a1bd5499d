#!/bin/sh
# Deletion speed: NUKO against rm -rf and the reference deleter (bench/pardel.cpp: one task per
# directory on a pool of threads, a directory removed when its last task ends, no status per
# file) on identical trees of small files of 64 bytes, in one of five shapes (SHAPE, default
# tree; FILES files, default 100,000, in flat, wide and source):
#   tree    10 directories of 100 directories of 100 files (1,000 directories, 100,000 files)
#   flat    all FILES files in one directory
#   wide    FILES / 1,000 directories of 1,000 files
#   deep    2,500 chains of directories 40 levels deep, one file in each directory
#   source  a source-like tree from a fixed seed: 3,000 directories, fan-out 2 to 7, 6 levels
#           below the top, FILES files spread unevenly over them
#
# The tree is made once, from a fixed pattern, in <work>/master-<shape>-<files>, and copied
# afresh (cp -a, then sync) for every tool before every timed run, so that each tool meets the
# same tree on disk and in the cache. Each run times, in rotating order, the tools of TOOLS
# (default "rm ref nuko"):
#   rm    rm -rf <work>/rm
#   ref   pardel -j <threads> <work>/ref
#   nuko  nuko C:<work>/nuko /S /D /N /L   (drive C: is the Linux root with OS2_DRIVES unset, so
#                                          C:/x/y is /x/y; a name must not begin with a slash)
#   find  find <work>/find -delete
# checks that each removed its whole tree, and prints the median of each tool, each tool's
# ratio to rm -rf, and NUKO's peak memory (maximum resident set over the runs).
#
# NUKO_THREADS reaches NUKO as it is set (unset: NUKO's own default); the reference runs
# REF_THREADS threads, default NUKO_THREADS, else the number of online processors.
#
# Usage: [SHAPE=tree|flat|wide|deep|source] [FILES=n] [TOOLS="rm ref nuko find"]
#        bench/delete.sh [work-directory [runs]]       (default bench/work/delete, 5 runs)
#        bench/tmpfs.sh delete [runs] runs it on a fresh tmpfs; bench/parallel.sh runs the
#        shapes of the parallel walk on tmpfs and on the disk.
# NUKO=path/to/nuko selects the binary (default build/nuko, from
# `cmake --workflow --preset release`, which this script runs when build/nuko is missing).
# The reference is built into <work>/pardel with g++ -O2 -pthread when it is missing or older
# than its source.
# Targets: NUKO within 1.3x of rm -rf, peak memory at most 16 MiB.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$here/bench/work/delete}
runs=${2:-5}
shape=${SHAPE:-tree}
files=${FILES:-100000}
tools=${TOOLS:-rm ref nuko}
nuko=${NUKO:-$here/build/nuko}
threads=${REF_THREADS:-${NUKO_THREADS:-$(getconf _NPROCESSORS_ONLN)}}
timed="python3 $here/bench/timed.py"

case " $tools " in *" rm "*) ;; *) echo "TOOLS must hold rm, the measure of the ratios" >&2; exit 1 ;; esac
for tool in $tools; do
    case $tool in rm | ref | nuko | find) ;; *) echo "unknown tool $tool" >&2; exit 1 ;; esac
done
mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ ! -x "$nuko" ]; then
    [ -n "${NUKO:-}" ] && { echo "no $nuko" >&2; exit 1; }
    (cd "$here" && cmake --workflow --preset release >/dev/null)
fi
pardel=$work/pardel
if [ ! -x "$pardel" ] || [ "$here/bench/pardel.cpp" -nt "$pardel" ]; then
    g++ -std=c++20 -O2 -pthread -o "$pardel" "$here/bench/pardel.cpp"
fi

master=$work/master-$shape-$files
if [ ! -f "$master/.complete" ]; then
    rm -rf "$master"
    python3 - "$master" "$shape" "$files" <<'PY'
import os, random, sys
root, shape, total = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = b"0123456789abcdef" * 4
def files(folder, count, names="f{:05d}.dat"):
    os.makedirs(folder, exist_ok=True)
    for c in range(count):
        with open(f"{folder}/" + names.format(c), "wb") as out:
            out.write(data)
if shape == "tree":
    for a in range(10):
        for b in range(100):
            files(f"{root}/d{a:02d}/e{b:03d}", 100)
elif shape == "flat":
    files(root, total)
elif shape == "wide":
    for a in range((total + 999) // 1000):
        files(f"{root}/d{a:03d}", min(1000, total - 1000 * a))
elif shape == "deep":
    for a in range(2500):
        folder = f"{root}/c{a:04d}"
        for level in range(40):
            folder += f"/l{level:02d}"
            files(folder, 1)
elif shape == "source":
    # Grown level by level until there are 3,000 directories: the top two levels always
    # branch, below them four directories in five do, each into 2 to 7.
    rng = random.Random(20261222)
    folders = [(root, 0)]
    i = 0
    while i < len(folders) and len(folders) < 3000:
        folder, depth = folders[i]
        i += 1
        if depth < 6 and (depth < 2 or rng.random() < 0.8):
            for c in range(rng.randint(2, 7)):
                if len(folders) < 3000:
                    folders.append((f"{folder}/src{c}", depth + 1))
    weights = [rng.randint(1, 60) for _ in folders]
    counts = [total * w // sum(weights) for w in weights]
    for k in range(total - sum(counts)):
        counts[k] += 1
    for (folder, _), count in zip(folders, counts):
        files(folder, count, rng.choice(["m{:04d}.c", "m{:04d}.h", "t{:04d}.cpp", "n{:04d}.txt"]))
else:
    sys.exit(f"unknown shape {shape}")
PY
    touch "$master/.complete"
fi
directories=$(find "$master" -type d | wc -l)
entries=$(find "$master" -type f ! -name .complete | wc -l)

fresh() {
    rm -rf "$1"
    cp -a "$master" "$1"
    rm -f "$1/.complete"
    sync
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for tool in $tools; do : > "$work/$tool.times"; done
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

run() {
    case $1 in
        rm) measure rm rm -rf "$work/rm" ;;
        ref) measure ref "$pardel" -j "$threads" "$work/ref" ;;
        nuko) measure nuko env -u OS2_DRIVES -u NUKO-DEFAULT-OPTIONS "$nuko" "C:$work/nuko" /S /D /N /L ;;
        find) measure find find "$work/find" -delete ;;
    esac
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
i=0
while [ "$i" -lt "$runs" ]; do
    for tool in $tools; do fresh "$work/$tool"; done
    for tool in $(rotated $((i % count))); do run "$tool"; done
    for tool in $tools; do
        [ ! -e "$work/$tool" ] || { echo "$tool left the tree $work/$tool" >&2; exit 1; }
    done
    i=$((i + 1))
done

fs=$(stat -f -c %T "$work")
r=$(median < "$work/rm.times")
echo "$entries files in $directories directories, shape $shape, on $fs, median of $runs runs;" \
    "NUKO_THREADS=${NUKO_THREADS:-unset}, reference threads $threads"
echo "tool                 median   to rm -rf: of the medians, median of the pairs"
row="row: delete $shape $fs"
for tool in $tools; do
    case $tool in
        rm) label="rm -rf" ;;
        ref) label="reference" ;;
        nuko) label="nuko /S /D /N /L" ;;
        find) label="find -delete" ;;
    esac
    t=$(median < "$work/$tool.times")
    # The ratio of each run's pair, the tool's time over rm's: the two ran on the same tree
    # in the same run, so a slow moment of the machine counts for both.
    pairs=$(paste "$work/$tool.times" "$work/rm.times" | awk '{ print $1 / $2 }' | median)
    awk -v l="$label" -v t="$t" -v r="$r" -v p="$pairs" 'BEGIN { printf "%-18s %8.3f s  %6.2f  %6.2f\n", l, t, t / r, p }'
    row="$row $tool=$(awk -v p="$pairs" 'BEGIN { printf "%.2f", p }')"
done
if [ -s "$work/nuko.rss" ]; then
    rss=$(sort -n "$work/nuko.rss" | tail -1)
    awk -v k="$rss" 'BEGIN { printf "nuko peak memory   %8.1f MiB (target 16)\n", k / 1024 }'
fi
echo "$row"
