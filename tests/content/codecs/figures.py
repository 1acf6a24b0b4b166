#!/usr/bin/env python3
"""The codec figures from one run: every sound case of run_codec_movie.py
(the SNR of the mix against ffmpeg's decoding of ffmpeg-made input, at the
rate the codec plays) and every picture case (frames shown and the least
PSNR against ffmpeg's decoding), as one table.

usage: figures.py BUILD_DIR [OUTDIR]
  (BUILD_DIR holds bin/qel, bin/codecs_check_sound and the compiled
  PlayMedia.swf; the cases' files go to OUTDIR, a temporary folder by
  default)
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_codec_movie  # noqa: E402



def plays_at(case):
    """How the case's sound plays: the rate it is decoded at."""
    plays = case.get("plays")
    if plays == "stretch":
        return "own rate, stretched to 11025/22050, widened"
    if plays == "double":
        return "rate bits, widened"
    if plays == "repeat":
        return "%d Hz, each sample repeated" % case["rate"]
    if plays == "hold":
        return "8000 Hz, held over 44100 Hz"
    if plays == "ffmpeg":
        return "44100 Hz"
    return plays or ""


def main():
    build = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="codec-figures-")
    qel = os.path.join(build, "bin", "qel")
    checker = os.path.join(build, "bin", "codecs_check_sound")
    movie = os.path.join(build, "tests", "content", "content", "codecs", "PlayMedia.swf")
    names = list(run_codec_movie.CASES)
    run = subprocess.run([sys.executable, os.path.join(HERE, "run_codec_movie.py"), qel, movie, checker, out] + names,
                         capture_output=True, text=True)
    results, current = {}, None
    for line in run.stdout.splitlines():
        if line.startswith("  FAULT ") and current:
            results[current] += " (FAULT: %s)" % line[8:]
            continue
        name, _, rest = line.partition(" ")
        if name in run_codec_movie.CASES:
            current = name
            results[name] = rest.strip()
    print("| case | what | plays | result |")
    print("|---|---|---|---|")
    for name in names:
        case = run_codec_movie.CASES[name]
        if case.get("video"):
            what = " ".join(case["make"][case["make"].index("-c:v"):]) if "-c:v" in case["make"] else "video"
            plays = "SWF timeline" if case.get("timeline") else "FLV/MP4 through NetStream"
        else:
            made = case["make"]
            what = " ".join(made[made.index("-c:a"):]) if "-c:a" in made else ""
            plays = plays_at(case)
        print("| %s | %s | %s | %s |" % (name, what, plays, results.get(name, "not run")))
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
