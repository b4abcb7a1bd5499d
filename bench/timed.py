#!/usr/bin/env python3
"""Runs a command and prints its wall time in seconds and its peak resident set in KiB.

Usage: timed.py command [argument ...]
The command's own output goes to /dev/null; a non-zero exit status is an error.
"""
import os
import subprocess
import sys
import time

start = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
elapsed = time.perf_counter() - start
child.returncode = os.waitstatus_to_exitcode(status)
if child.returncode != 0:
    sys.exit(f"{sys.argv[1]} exited with {child.returncode}")
print(f"{elapsed:.4f} {usage.ru_maxrss}")
