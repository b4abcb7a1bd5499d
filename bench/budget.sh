#!/bin/sh
# What the walk on every core holds whatever the tree's shape, on a fresh tmpfs in a private
# mount namespace (needs root): each shape is walked by `nuko C:/... /S /D /N` with every line
# written into a file outside the tree, once with NUKO_THREADS=1 and once with NUKO_THREADS as
# it is set (unset: NUKO's own default), on identical copies:
#   subdirs  1,000,000 empty subdirectories of one directory (SUBDIRS=): peak memory
#   files    1,000,000 empty files in 1,000 directories (FILES=): peak memory
#   chains   1,000 chains of 120 empty directories (CHAINS=) under `ulimit -n` LIMIT (default
#            1024, soft and hard): the peak of open descriptors (sampled every few ms in
#            /proc/PID/fd) and the "cannot search directory" lines, which must be none
# Each row prints the time, the peak resident set (GNU time) or descriptors, the lines and the
# exit status.
#
# Usage: bench/budget.sh [shapes]     (default "subdirs files chains")
# NUKO=path/to/nuko selects the binary (default build/nuko, from
# `cmake --workflow --preset release`).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
shapes=${1:-subdirs files chains}
nuko=${NUKO:-$here/build/nuko}
[ -x "$nuko" ] || { echo "no $nuko (cmake --workflow --preset release)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time)" >&2; exit 1; }
point=$(mktemp -d /tmp/nuko-budget.XXXXXX)
trap 'rmdir "$point"' EXIT

unshare -m --propagation private sh -c '
set -eu
nuko=$1 point=$2 shapes=$3
mount -t tmpfs -o size=8g nuko-budget "$point"
tree=$point/tree
out=$point/out.txt

make() {
    rm -rf "$tree"
    mkdir "$tree"
    python3 - "$tree" "$1" <<EOF
import os, sys
root, shape = sys.argv[1], sys.argv[2]
if shape == "subdirs":
    os.mkdir(root + "/top")
    for n in range(int(os.environ.get("SUBDIRS", "1000000"))):
        os.mkdir("%s/top/d%07d" % (root, n))
elif shape == "files":
    count = int(os.environ.get("FILES", "1000000"))
    for d in range(1000):
        os.mkdir("%s/d%04d" % (root, d))
        for f in range(count // 1000):
            open("%s/d%04d/f%05d.dat" % (root, d, f), "w").close()
else:
    deep = "/".join(["a"] * 120)
    for n in range(int(os.environ.get("CHAINS", "1000"))):
        os.makedirs("%s/c%04d/%s" % (root, n, deep))
EOF
}

# Time and peak resident set of one walk.
memory() {
    threads=$1 name=$2
    cd "$tree"
    report=$(OS2_DRIVES="C=$tree" NUKO_THREADS=$threads /usr/bin/time -f "%e s %M KiB" \
        "$nuko" "C:/$name" /S /D /N 2>&1 >"$out" | tail -1) || true
    echo "  NUKO_THREADS=${threads:-unset}: $report, $(wc -l <"$out") lines"
    cd /
}

# Peak descriptors and the lines that say a directory could not be searched, under the limit.
descriptors() {
    threads=$1
    cd "$tree"
    (ulimit -n "${LIMIT:-1024}"; OS2_DRIVES="C=$tree" NUKO_THREADS=$threads exec "$nuko" "C:/*" /S /D /N >"$out" 2>&1) &
    pid=$!
    peak=0
    while kill -0 $pid 2>/dev/null; do
        n=$(ls /proc/$pid/fd 2>/dev/null | wc -l)
        [ "$n" -gt "$peak" ] && peak=$n
    done
    status=0
    wait $pid || status=$?
    echo "  NUKO_THREADS=${threads:-unset}: peak $peak descriptors, $(grep -c "cannot search directory" "$out" || true) \"cannot search directory\" lines, status $status"
    cd /
}

for shape in $shapes; do
    case $shape in
        subdirs) echo "${SUBDIRS:-1000000} empty subdirectories of one directory, every line into a file:" ;;
        files) echo "${FILES:-1000000} empty files in 1000 directories, every line into a file:" ;;
        chains) echo "${CHAINS:-1000} chains of 120 empty directories, ulimit -n ${LIMIT:-1024}:" ;;
        *) echo "unknown shape $shape" >&2; exit 1 ;;
    esac
    for threads in 1 "${NUKO_THREADS:-}"; do
        make "$shape"
        case $shape in
            subdirs) memory "$threads" "top" ;;
            files) memory "$threads" "*" ;;
            chains) descriptors "$threads" ;;
        esac
    done
done
rm -rf "$tree" "$out"
' sh "$nuko" "$point" "$shapes"
