#!/usr/bin/env python3
"""Prints the median time, in milliseconds, of one plistlib load of FILE."""
import plistlib
import statistics
import sys
import time

data = open(sys.argv[1], "rb").read()
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
times = []
for _ in range(runs):
    start = time.perf_counter()
    plistlib.loads(data)
    times.append(time.perf_counter() - start)
print(f"{statistics.median(times) * 1000:.3f}")
