#!/usr/bin/env python3
"""Live play from a real publisher: ffmpeg publishes colour bars (Sorenson)
and a 440 Hz tone (Nellymoser) in real time (-re) into nginx's RTMP live
application on a free loopback port, and FfmpegLive plays the stream with a
buffer time of 0 and of 1 s. The trace (less its "bars" lines) is compared
with FfmpegLive.published; the bar colours the movie shows must be within 24
of ffmpeg's own picture of the bars in each channel.

  run_ffmpeg_live.py QEL MOVIE.swf SOURCE_DIR OUT
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "net", "rtmp", "peers"))
import run_movie_with_peer as peer  # noqa: E402

BARS = "smptebars=size=320x240:rate=15"


def reference_bars():
    """The seven bar colours at the movie's sample points, from ffmpeg."""
    rgb = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", BARS, "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    out = []
    for i in range(7):
        x, y = int((i + 0.5) * 320 / 7), 60
        o = (y * 320 + x) * 3
        out.append(tuple(rgb[o:o + 3]))
    return out


def publisher(port, name, sound=True):
    """ffmpeg publishing the bars (and the tone) in real time as `name`."""
    args = ["ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i", BARS]
    if sound:
        args += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050"]
    args += ["-t", "120", "-c:v", "flv", "-q:v", "3", "-g", "15"]
    args += ["-c:a", "nellymoser", "-ar", "22050", "-ac", "1"] if sound else ["-an"]
    args += ["-f", "flv", f"rtmp://127.0.0.1:{port}/live/{name}"]
    return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()


def play_live(qel, movie, out, streams, seconds=90):
    """Runs the movie beside nginx, with ffmpeg publishing each of `streams`
    (name, with sound) into its live application; the player's result."""
    if shutil.which("nginx") is None or shutil.which("ffmpeg") is None or not os.path.exists(peer.MODULE):
        print("nginx with its RTMP module and ffmpeg are needed (scripts/install-deps)")
        sys.exit(1)
    shutil.rmtree(out, ignore_errors=True)
    media = os.path.join(out, "media")
    os.makedirs(media)
    proc, port = peer.start_nginx(out)
    publishers = []
    try:
        copy = os.path.join(media, os.path.basename(movie))
        shutil.copyfile(movie, copy)
        with open(os.path.join(media, "rtmp-port.txt"), "w") as f:
            f.write(str(port))
        # When the publishers start, in milliseconds of the wall clock: a
        # picture of stream time T was sent no earlier than that plus T.
        with open(os.path.join(media, "publish-start.txt"), "w") as f:
            f.write("%d" % int(time.time() * 1000))
        publishers = [publisher(port, name, sound) for name, sound in streams]
        return subprocess.run([qel, "--trace", "--clock", "real", "--end-on-trace", "done", "--seconds",
                               str(seconds), copy], capture_output=True, text=True, timeout=seconds + 60)
    finally:
        for p in publishers:
            stop(p)
        stop(proc)


def main():
    qel, movie, source, out = sys.argv[1:5]
    player = play_live(qel, movie, out, [("ff", True)])
    lines = player.stdout.splitlines(keepends=True)
    got = "".join(l for l in lines if not l.startswith("bars "))
    want = open(os.path.join(source, "FfmpegLive.published")).read()
    ok = got == want
    if not ok:
        sys.stdout.write("--- expected\n" + want + "--- got\n" + got)
    reference = reference_bars()
    bars = [l.split(": ", 1)[1].split() for l in lines if l.startswith("bars ")]
    if len(bars) != 2:
        print("expected two lines of bars, got %d" % len(bars))
        ok = False
    for shown in bars:
        colours = [tuple(int(v) for v in c.split(",")) for c in shown]
        worst = max(abs(a - b) for c, r in zip(colours, reference) for a, b in zip(c, r)) if colours else 999
        print("bars %s (ffmpeg %s): worst difference %d" % (colours, reference, worst))
        if len(colours) != 7 or worst > 24:
            ok = False
    if not ok:
        sys.stdout.write("--- player stderr\n" + player.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
