#!/bin/sh
# What the status line costs: `nuko C:<work>/tree /S /D /N /L` on identical trees of FILES
# files of 64 bytes (default 100,000) in DIRS directories (default 100), with standard output
# a file (/dev/null: no status line, the walk only loads a flag per entry) and a terminal (a
# pseudo-terminal that nothing types into: after a second the line is drawn four times a
# second), and, when BEFORE names another nuko (one built from the commit before the status
# line), that one into /dev/null and on a terminal too. The tools run in rotating order on fresh copies; the script
# prints the median wall time of each and its ratio to the run into /dev/null. A run on a
# terminal includes about 0.1 s of the Python that makes the pseudo-terminal: compare it with
# the run of BEFORE on a terminal.
#
# Usage: [FILES=n] [DIRS=n] [BEFORE=path/to/nuko] bench/status_line.sh [work-directory [runs]]
#        (default bench/work/status_line, 5 runs; bench/tmpfs.sh status_line [runs] runs it on a
#        fresh tmpfs). NUKO=path/to/nuko selects the binary (default build/nuko).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$here/bench/work/status_line}
runs=${2:-5}
files=${FILES:-100000}
dirs=${DIRS:-100}
nuko=${NUKO:-$here/build/nuko}
before=${BEFORE:-}
[ -x "$nuko" ] || (cd "$here" && cmake --workflow --preset release >/dev/null)

mkdir -p "$work"
master=$work/master-$dirs-$files
if [ ! -d "$master" ]; then
    python3 - "$master" "$dirs" "$files" <<'PY'
import os, sys
root, dirs, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for d in range(dirs):
    os.makedirs(f"{root}/d{d}")
for f in range(files):
    with open(f"{root}/d{f % dirs}/f{f}", "wb") as out:
        out.write(b"x" * 64)
PY
fi

# Runs a program on a pseudo-terminal of its own, reading what it draws there and typing
# nothing (script(1) would pass on the end of its own input as a key).
cat >"$work/on_terminal.py" <<'PY'
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
while True:
    try:
        if not os.read(fd, 65536):
            break
    except OSError:
        break
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
PY

tools="file terminal"
[ -n "$before" ] && tools="$tools before before-terminal"

# One timed run of a tool on a fresh copy; prints its wall time in seconds.
run_one() {
    rm -rf "$work/tree"
    cp -a "$master" "$work/tree"
    sync
    start=$(date +%s.%N)
    case $1 in
    file) "$nuko" "C:$work/tree" /S /D /N /L >/dev/null ;;
    terminal) python3 "$work/on_terminal.py" "$nuko" "C:$work/tree" /S /D /N /L ;;
    before) "$before" "C:$work/tree" /S /D /N /L >/dev/null ;;
    before-terminal) python3 "$work/on_terminal.py" "$before" "C:$work/tree" /S /D /N /L ;;
    esac
    end=$(date +%s.%N)
    [ ! -e "$work/tree" ] || { echo "$1 left the tree behind" >&2; exit 1; }
    echo "$end - $start" | bc
}

# The tools in turn, the first one moved to the end from run to run.
rotate() {
    n=$1
    shift
    while [ "$n" -gt 0 ]; do
        first=$1
        shift
        set -- "$@" "$first"
        n=$((n - 1))
    done
    echo "$@"
}

results=$work/results
: >"$results"
count=$(echo $tools | wc -w)
i=0
while [ "$i" -lt "$runs" ]; do
    for tool in $(rotate $((i % count)) $tools); do
        echo "$tool $(run_one "$tool")" >>"$results"
    done
    i=$((i + 1))
done

python3 - "$results" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    tool, seconds = line.split()
    times.setdefault(tool, []).append(float(seconds))
base = statistics.median(times["file"])
for tool, values in times.items():
    m = statistics.median(values)
    print(f"{tool:9} median {m:.3f} s over {len(values)} runs, ratio to the file {m / base:.3f}")
PY
