"""Sound.extract against ffmpeg's float decode.

    check_extract.py qel ExtractMp3.swf

The movie extracts two MP3s (44.1 kHz and 22.05 kHz) and traces their
frame counts and every 50th frame. Each traced float must lie within 1e-4
of ffmpeg's float decode of the same file at the same frame (a 22.05 kHz
frame is heard as two 44.1 kHz frames, the one it is held for), and the
count must be ffmpeg's frames at 44.1 kHz.
"""
import array
import os
import subprocess
import sys

qel, movie = sys.argv[1:3]
folder = os.path.dirname(movie)
run = subprocess.run([qel, "--trace", "--frames", "60", "--end-on-trace", "done", movie],
                     check=True, capture_output=True, text=True)
lines = {l.split()[0]: l.split()[1:] for l in run.stdout.splitlines() if l.endswith(".mp3") or ".mp3 " in l}
failed = False
for name, repeat in (("extract44.mp3", 1), ("extract22.mp3", 2)):
    decoded = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", os.path.join(folder, name),
                              "-f", "f32le", "-ac", "2", "-"], check=True, stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL).stdout
    ref = array.array("f")
    ref.frombytes(decoded)
    frames = len(ref) // 2
    if name not in lines:
        print(f"{name}: no trace")
        failed = True
        continue
    count = int(float(lines[name][0]))
    worst = 0.0
    for entry in lines[name][1:]:
        i, l, r = entry.split(":")
        k = int(i) // repeat
        worst = max(worst, abs(ref[2 * k] - float(l)), abs(ref[2 * k + 1] - float(r)))
    print(f"{name}: {count} frames (ffmpeg {frames} x {repeat}), largest difference {worst:.2e}")
    if count != frames * repeat or worst > 1e-4:
        failed = True
sys.exit(1 if failed else 0)
