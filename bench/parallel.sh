#!/bin/sh
# The rows of the parallel walk in one invocation, each tool of a row timed in rotating order
# against the others on identical copies (bench/delete.sh and bench/content.sh):
#   deletion of FILES files of 64 bytes (default 100,000), `nuko /S /D /N /L` against rm -rf
#     and the reference deleter (bench/pardel.cpp), in the shapes of SHAPES (default
#     "wide source flat": 1,000 files a directory, a source-like tree of 3,000 directories,
#     one directory)
#   content search, `nuko /S /A: /N /L` against grep -rlF | xargs rm and, where rg is
#     installed, rg -alF | xargs rm, on the sets of CONTENT (default "small large": 10,000
#     files of 4 KiB in 100 directories; 100 files of 4 MiB; SMALL_SET and LARGE_SET, as
#     "count size directories", choose others)
# on each place of PLACES (default "tmpfs disk"): a fresh tmpfs in a private mount namespace
# (bench/tmpfs.sh, needs root), and the directory DISK (default bench/work/parallel, which
# keeps the trees made once for the disk). DISK_FILES is the file count of the deletions on
# the disk (default FILES): the disk takes far longer per file.
#
# Each row's own table is printed as it ends; a summary of all the ratios closes the run.
# NUKO_THREADS reaches NUKO as it is set (unset: NUKO's own default), so that a second
# invocation with NUKO_THREADS=1 shows the serial walk; the reference runs REF_THREADS
# threads, default NUKO_THREADS, else the number of online processors.
#
# Usage: bench/parallel.sh [runs]     (default 3)
# NUKO=path/to/nuko selects the binary (default build/nuko, from
# `cmake --workflow --preset release`).
# Targets of the parallel walk (medians of the pairs): deletion at most 0.2 of rm -rf on tmpfs
# for wide and source, at most 0.65 on the disk, at most 1.0 for flat; the small-file search
# at most 0.5 of grep on both; the large files at most 1.0 of rg.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
places=${PLACES:-tmpfs disk}
shapes=${SHAPES-wide source flat}
sets=${CONTENT-small large}
files=${FILES:-100000}
diskFiles=${DISK_FILES:-$files}
disk=${DISK:-$here/bench/work/parallel}
nuko=${NUKO:-$here/build/nuko}

if [ ! -x "$nuko" ]; then
    [ -n "${NUKO:-}" ] && { echo "no $nuko" >&2; exit 1; }
    (cd "$here" && cmake --workflow --preset release >/dev/null)
fi
export NUKO="$nuko"
mkdir -p "$disk"
disk=$(cd "$disk" && pwd)
out=$(mktemp "${TMPDIR:-/tmp}/nuko-parallel.XXXXXX")
rows=$out.rows
trap 'rm -f "$out" "$rows"' EXIT
: > "$rows"

# Runs one row's script, prints its table and keeps its summary line.
row() {
    "$@" > "$out" 2>&1 || { cat "$out" >&2; exit 1; }
    cat "$out"
    echo
    grep '^row:' "$out" >> "$rows"
}

for place in $places; do
    for shape in $shapes; do
        case $place in
            tmpfs) row env SHAPE=$shape FILES=$files sh "$here/bench/tmpfs.sh" delete "$runs" ;;
            disk) row env SHAPE=$shape FILES=$diskFiles sh "$here/bench/delete.sh" "$disk/delete" "$runs" ;;
            *) echo "unknown place $place" >&2; exit 1 ;;
        esac
    done
    for set in $sets; do
        case $set in
            small) set -- ${SMALL_SET:-10000 4096 100} ;;
            large) set -- ${LARGE_SET:-100 4194304 1} ;;
            *) echo "unknown content set $set" >&2; exit 1 ;;
        esac
        count=$1 size=$2 dirs=$3
        case $place in
            tmpfs) row env COUNT=$count SIZE=$size DIRS=$dirs sh "$here/bench/tmpfs.sh" content "$runs" ;;
            disk) row env COUNT=$count SIZE=$size DIRS=$dirs BENCH_DIR=$disk/content sh "$here/bench/content.sh" "$runs" ;;
        esac
    done
done

echo "Summary: medians of the pairs of $runs runs; NUKO_THREADS=${NUKO_THREADS:-unset}," \
    "reference threads ${REF_THREADS:-${NUKO_THREADS:-$(getconf _NPROCESSORS_ONLN)}}"
sed 's/^row: //' "$rows"
