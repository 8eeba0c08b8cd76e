#!/usr/bin/env python3
"""Writes a login-item list of N entries (path, hide flag, 100-byte data
blob) as a preferences domain file, XML or binary.

    make_list.py N xml|bin OUT [MATCH_PATH]

With MATCH_PATH, entries N/3 and 2N/3 carry that path (the two matches a
removal benchmark looks for)."""
import os
import plistlib
import sys

n, fmt, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
match = sys.argv[4] if len(sys.argv) > 4 else None
entries = []
for i in range(n):
    path = f"/opt/apps/Application{i:05d}.app"
    if match and n >= 3 and i in (n // 3, 2 * n // 3):
        path = match
    entries.append({"Hide": i % 2 == 0, "Path": path, "Blob": bytes((i + k) % 256 for k in range(100))})
os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
with open(out, "wb") as f:
    plistlib.dump({"AutoLaunchedApplicationDictionary": entries}, f,
                  fmt=plistlib.FMT_BINARY if fmt == "bin" else plistlib.FMT_XML, sort_keys=False)
