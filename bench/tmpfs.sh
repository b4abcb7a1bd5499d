#!/bin/sh
# Runs a benchmark on a fresh tmpfs of its own, mounted in a private mount namespace: no other
# files share it, and nothing stays mounted when it ends. Needs root (or unshare -r).
#
# Usage: bench/tmpfs.sh delete [runs]     (SHAPE, FILES and TOOLS as for bench/delete.sh)
#        bench/tmpfs.sh status_line [runs] (FILES, DIRS and BEFORE as for bench/status_line.sh)
#        bench/tmpfs.sh content [runs]    (COUNT, SIZE and DIRS as for bench/content.sh)
# NUKO_THREADS and REF_THREADS reach the benchmark as they are set.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
what=${1:?delete, content or status_line}
shift
point=$(mktemp -d /tmp/nuko-tmpfs.XXXXXX)
trap 'rmdir "$point"' EXIT
unshare -m --propagation private sh -c '
    here=$1 point=$2 what=$3
    shift 3
    mount -t tmpfs -o size=8g nuko-bench "$point"
    case $what in
        delete) exec sh "$here/bench/delete.sh" "$point/work" "$@" ;;
        content) BENCH_DIR=$point/work exec sh "$here/bench/content.sh" "$@" ;;
        status_line) exec sh "$here/bench/status_line.sh" "$point/work" "$@" ;;
        *) echo "unknown benchmark $what" >&2; exit 1 ;;
    esac' sh "$here" "$point" "$what" "$@"
