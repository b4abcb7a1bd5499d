#!/usr/bin/env python3
"""Runs a command and prints its wall time in seconds and its peak resident set in KiB.

Usage: timed.py command [argument ...]
The command's own output goes to /dev/null; a non-zero exit status is an error.

The peak comes from GNU time (/usr/bin/time -f %M), whose small process is what the command
is forked from. Without it, it comes from wait4, which also counts the pages of this Python
process that the child had before its exec, so it then reads several MiB too high.
"""
import os
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"


def run(argv):
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{argv[0]} exited with {code}")
    return elapsed, usage.ru_maxrss


command = sys.argv[1:]
if os.access(GNU_TIME, os.X_OK):
    with tempfile.NamedTemporaryFile("r") as report:
        elapsed, _ = run([GNU_TIME, "-f", "%M", "-o", report.name] + command)
        peak = int(report.read().split()[-1])
else:
    elapsed, peak = run(command)
print(f"{elapsed:.4f} {peak}")
