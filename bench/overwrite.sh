#!/usr/bin/env bash
# One pass of zeros over a 1 GiB file and its deletion: NUKO (/O /N /L) against
# `shred -n 0 -z -u` on an identical copy, several runs each, in alternating order.
# Prints the median wall time of each, their ratio, and NUKO's peak memory beside the peak of
# a run that only shows the help (the program itself), so the difference is what the
# overwrite costs.
#
# Needs the optimised build (cmake --workflow --preset release) and GNU time (/usr/bin/time,
# Debian package "time"), which reports the child's peak resident size from getrusage.
# The work directory must lie on a real disk, not tmpfs: bench/work/ (git-ignored).
#
#   bench/overwrite.sh                 # 5 runs of 1024 MiB
#   RUNS=9 SIZE_MIB=2048 NUKO=/path/to/nuko bench/overwrite.sh
#
# NUKO sees the work directory as drive C: (OS2_DRIVES), and the file as C:\bench.bin: a name
# that begins with a slash would be taken for an option.
set -euo pipefail
cd "$(dirname "$0")/.."

NUKO=${NUKO:-build/nuko}
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
WORK=${WORK:-bench/work/overwrite}
TIME=/usr/bin/time

[ -x "$NUKO" ] || { echo "no $NUKO: run cmake --workflow --preset release" >&2; exit 1; }
[ -x "$TIME" ] || { echo "no $TIME: apt-get install time" >&2; exit 1; }
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
if [ "$(stat -f -c %T "$WORK")" = tmpfs ]; then
  echo "$WORK is on tmpfs; use a directory on a disk" >&2
  exit 1
fi

source="$WORK/source.bin"
victim="$WORK/bench.bin"
if [ ! -f "$source" ] || [ "$(stat -c %s "$source")" -ne $((SIZE_MIB * 1048576)) ]; then
  head -c $((SIZE_MIB * 1048576)) /dev/urandom >"$source"
fi

# Fresh copy with its pages clean, so that each tool starts from the same state.
fresh_copy() {
  cp "$source" "$victim"
  sync
}

# Runs a command under GNU time; prints "seconds peak-KiB".
measure() {
  local report
  report=$(mktemp)
  "$TIME" -f "%e %M" -o "$report" "$@" </dev/null >/dev/null
  cat "$report"
  rm -f "$report"
}

run_nuko() { OS2_DRIVES="C=$WORK" measure "$NUKO" 'C:\bench.bin' /O /N /L; }
run_shred() { measure shred -n 0 -z -u "$victim"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

nuko_times=() nuko_peaks=() shred_times=()
for ((i = 1; i <= RUNS; i++)); do
  for tool in nuko shred; do
    # Alternate which tool goes first, so neither always meets the disk after the other.
    if ((i % 2 == 0)); then tool=$([ "$tool" = nuko ] && echo shred || echo nuko); fi
    fresh_copy
    read -r seconds peak < <(run_$tool)
    [ ! -e "$victim" ] || { echo "$tool left $victim behind" >&2; exit 1; }
    if [ "$tool" = nuko ]; then nuko_times+=("$seconds"); nuko_peaks+=("$peak"); else shred_times+=("$seconds"); fi
    echo "run $i $tool: ${seconds}s, peak ${peak} KiB"
  done
done

read -r _ baseline < <(OS2_DRIVES="C=$WORK" measure "$NUKO")
nuko_median=$(printf '%s\n' "${nuko_times[@]}" | median)
shred_median=$(printf '%s\n' "${shred_times[@]}" | median)
peak_max=$(printf '%s\n' "${nuko_peaks[@]}" | sort -g | tail -1)

echo
fstype=$(findmnt -no FSTYPE -T "$WORK" 2>/dev/null || stat -f -c %T "$WORK")
echo "file: ${SIZE_MIB} MiB on $fstype, runs: $RUNS"
echo "nuko /O median:           ${nuko_median}s"
echo "shred -n 0 -z -u median:  ${shred_median}s"
awk -v n="$nuko_median" -v s="$shred_median" 'BEGIN { printf "ratio nuko/shred:         %.2f\n", n / s }'
echo "nuko peak RSS:            ${peak_max} KiB (help only: ${baseline} KiB, difference $((peak_max - baseline)) KiB)"
rm -f "$victim"
[ "${KEEP_SOURCE:-0}" = 1 ] || rm -f "$source"
