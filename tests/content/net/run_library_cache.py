#!/usr/bin/env python3
"""Runs LibraryCache with a seeded signed library cache and checks its trace
and the use record the cache keeps of the library it served.
usage: run_library_cache.py QEL MOVIE EXPECTED WORKDIR"""
import hashlib
import os
import shutil
import subprocess
import sys

qel, movie, expected, work = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
folder = os.path.join(work, "data", "qel", "AssetCache", "ABCDEFGH")
os.makedirs(folder)
signed = b"a signed library\n"
digest = hashlib.sha256(signed).hexdigest().upper()
altered = hashlib.sha256(b"a changed library\n").hexdigest().upper()
with open(os.path.join(folder, digest[:40] + ".swz"), "wb") as f:
    f.write(signed)
# Under the altered library's name, bytes that are not that library.
with open(os.path.join(folder, altered[:40] + ".swz"), "wb") as f:
    f.write(signed)

env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
run = subprocess.run([qel, "--trace", "--frames", "200", "--end-on-trace", "done", "--log-dir",
                      os.path.join(work, "logs"), movie], capture_output=True, text=True, env=env, timeout=120)
failures = []
if run.returncode != 0:
    failures.append("qel exited with %d: %s" % (run.returncode, run.stderr[-500:]))
want = open(expected).read()
if run.stdout != want:
    failures.append("trace differs:\n--- expected\n%s--- got\n%s" % (want, run.stdout))

# The use record: shared (asked for from two URLs), a time, two uses, the
# whole digest and the digest of the last URL, each ending in NUL.
heu = os.path.join(folder, digest[:40] + ".heu")
record = open(heu, "rb").read() if os.path.exists(heu) else b""
fields = record.split(b"\0")
last_url = hashlib.sha256(b"http://127.0.0.2:9/other.swz").hexdigest().upper().encode()
if len(fields) < 5 or fields[0] != b"1" or not fields[1].isdigit() or fields[2] != b"2" \
        or fields[3] != digest.encode() or fields[4] != last_url:
    failures.append("use record %r" % record)

for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
