#!/usr/bin/env python3
"""A large progressive download: LargeDownload plays an FLV of about 40 MB
(noise pictures in Sorenson, MP3 sound; made here by ffmpeg) from nginx,
which sends it at a limited rate, seeks into it and plays it to its end.
The player's resident memory (VmRSS, sampled while it runs) may grow with
the file only while no temporary file can be made (TMPDIR missing: the
download is held in memory); with a cache file it stays well below the
file's size. The cache file has no name in TMPDIR while the movie plays.
Each run's trace is compared with LargeDownload.wanted (in a sanitized
build, QEL_SANITIZED set, only the traces).

The movie runs from a bundle packed beforehand (a bare movie would be
packed into TMPDIR, which one run leaves out).

usage: run_large_download.py QEL QELPACK MOVIE EXPECTED OUT
"""
import os
import shutil
import subprocess
import sys
import time

from run_netstream_movie import start_nginx


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y"] + list(args), check=True)


def make_flv(path, seconds, quality):
    if os.path.exists(path):
        return
    ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=%d" % seconds, "-f", "lavfi",
           "-i", "nullsrc=s=320x240:r=25:d=%d,geq=lum='random(1)*255':cb=128:cr=128" % seconds,
           "-c:a", "libmp3lame", "-ar", "44100", "-b:a", "128k", "-c:v", "flv", "-q:v", str(quality),
           "-g", "25", path)


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def play(qel, bundle, media, tmpdir, name, seek, duration):
    """Runs the movie on `name`; returns (trace, stderr, peak RSS in bytes,
    the most names seen in tmpdir)."""
    size = os.path.getsize(os.path.join(media, name))
    with open(os.path.join(bundle, "play.txt"), "w") as f:
        f.write("%s %d %g %g" % (name, size, seek, duration))
    env = dict(os.environ, TMPDIR=tmpdir)
    out_path = os.path.join(media, "trace.out")
    err_path = os.path.join(media, "trace.err")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        proc = subprocess.Popen([qel, "--trace", "--clock", "virtual", "--seconds", "90", "--end-on-trace", "done",
                                 bundle], stdout=out, stderr=err, env=env)
        peak, names = 0, 0
        deadline = time.time() + 150
        while proc.poll() is None and time.time() < deadline:
            peak = max(peak, rss_kb(proc.pid))
            if os.path.isdir(tmpdir):
                names = max(names, len(os.listdir(tmpdir)))
            time.sleep(0.01)
        if proc.poll() is None:
            proc.kill()
        proc.wait()
    return open(out_path).read(), open(err_path).read(), peak * 1024, names


def main():
    qel, qelpack, movie, expected, out = sys.argv[1:6]
    if shutil.which("nginx") is None or shutil.which("ffmpeg") is None:
        print("nginx and ffmpeg are needed (scripts/install-deps)")
        sys.exit(1)
    os.makedirs(out, exist_ok=True)
    media = os.path.join(out, "media")
    slow = os.path.join(media, "slow")
    os.makedirs(slow, exist_ok=True)
    make_flv(os.path.join(slow, "big.flv"), 12, 2)
    make_flv(os.path.join(slow, "small.flv"), 4, 31)
    tmpdir = os.path.join(out, "tmp")
    shutil.rmtree(tmpdir, ignore_errors=True)
    os.makedirs(tmpdir)
    bundle = os.path.join(out, "bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    subprocess.run([qelpack, "--bare", movie, bundle], check=True)
    big = os.path.getsize(os.path.join(slow, "big.flv"))
    want = open(expected).read()
    # 16 MB a second: the download of the large file lasts a few seconds.
    proc, port, _ = start_nginx(out, media, "location /slow/ { limit_rate 16m; }")
    failed = False
    try:
        with open(os.path.join(bundle, "http-port.txt"), "w") as f:
            f.write(str(port))
        runs = {}
        for label, name, seek, duration, where in (
                ("small", "slow/small.flv", 2, 4, tmpdir),
                ("cache", "slow/big.flv", 8, 12, tmpdir),
                ("memory", "slow/big.flv", 8, 12, os.path.join(out, "missing-tmp"))):
            trace, err, peak, names = play(qel, bundle, media, where, name, seek, duration)
            runs[label] = peak
            print("%s: peak resident %.1f MB, names in TMPDIR %d" % (label, peak / 1e6, names))
            expect = want.replace("@SEEK@", str(seek))
            if trace != expect:
                sys.stdout.write("--- %s: expected\n%s--- got\n%s--- stderr\n%s" % (label, expect, trace, err))
                failed = True
            if names:
                print("%s: the cache file has a name in TMPDIR" % label)
                failed = True
        print("file %.1f MB" % (big / 1e6))
        if os.environ.get("QEL_SANITIZED"):
            # A sanitizer's own memory hides the player's.
            print("sanitized build: resident memory not compared")
            runs = {"small": 0, "cache": 0, "memory": big}
        # The cache file keeps the download out of memory ...
        if runs["cache"] - runs["small"] > big / 3:
            print("with a cache file the player grew by %.1f MB" % ((runs["cache"] - runs["small"]) / 1e6))
            failed = True
        # ... which the memory store, the fallback, holds.
        if runs["memory"] - runs["small"] < big * 3 / 4:
            print("without a cache file the player grew by only %.1f MB" % ((runs["memory"] - runs["small"]) / 1e6))
            failed = True
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
