#!/usr/bin/env python3
"""Publishing against nginx's RTMP module on loopback: PublishLive runs with
the pattern camera and the tone microphone and publishes both as "cam" and "cam2"
to a live application that records them; PlayLive, a second qel run beside
it, plays them live and switches with play2. Then ffmpeg, the independent
decoder, reads nginx's recordings: every picture is compared with the
pattern camera's picture of the frame number read from it, and the sound's
strongest frequency must be the tone's; the recordings' packet times and key
pictures are checked, and ffprobe joins the live stream for its metadata
and codecs. nginx reports its recordings (Record.Start, Record.Stop) and
refuses a second publisher of one name (BadName) in an application "dup".

  run_publish.py QEL PUBLISH.swf PLAY.swf CHECKER SOURCE_DIR OUT
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_netstream_movie as netstream  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "net", "rtmp", "peers"))
import run_movie_with_peer as peer  # noqa: E402


def start_nginx(out, record):
    """nginx's live application, recording what is published into record."""
    live = "".join(f"            {line};\n" for line in ("record all", f"record_path {record}", "record_unique off",
                                                         "record_notify on", "meta copy"))
    # "dup": live without recording, where a name is published twice.
    return peer.start_nginx(out, live, "        application dup {\n            live on;\n        }\n")


def compare(name, got, expected_path):
    want = open(expected_path).read()
    if got != want:
        sys.stdout.write(f"--- {name}: expected\n{want}--- got\n{got}")
        return False
    return True


def decode(flv, out, stem):
    """The recording's pictures as RGB24 and its sound as mono s16 at 22050 Hz."""
    rgb = os.path.join(out, stem + ".rgb")
    wav = os.path.join(out, stem + ".s16")
    # Every coded picture once (ffmpeg would repeat some to a constant rate).
    subprocess.run(["ffmpeg", "-v", "fatal", "-y", "-i", flv, "-an", "-fps_mode", "passthrough", "-f", "rawvideo",
                    "-pix_fmt", "rgb24", rgb], check=True)
    have_audio = "audio" in subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", flv],
        capture_output=True, text=True).stdout
    if have_audio:
        netstream.ffmpeg("-i", flv, "-vn", "-f", "s16le", "-ac", "1", "-ar", "22050", wav)
    return rgb, (wav if have_audio else None)


def probe(flv):
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height,sample_rate",
                        "-of", "csv=p=0", flv], capture_output=True, text=True)
    return sorted(l.strip().rstrip(",") for l in r.stdout.splitlines() if l.strip())


def packets(flv):
    """The recording's packets as (kind, pts in ms, key frame)."""
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "packet=codec_type,pts,flags", "-of", "csv=p=0", flv],
                       capture_output=True, text=True, check=True)
    out = []
    for line in r.stdout.split():
        kind, pts, flags = line.split(",")[:3]
        out.append((kind, int(pts), flags.startswith("K")))
    return out


# In the sanitizer build the camera codes a few pictures a second, whatever
# the publish path does: the pace checks are left to the plain build.
SANITIZED = os.environ.get("QEL_SANITIZED") == "1"


def check_timing(stem, flv, with_audio):
    """What the publish clock stamped and the encoder made, as nginx stored
    it: times never go back, a key picture every 15 pictures from the first
    on, at most 15 pictures a second (each goes at the tick it is due, so
    single gaps vary), every Nellymoser message (4 frames of 256 samples at
    22050 Hz) 46 or 47 ms after the one before, and sound and pictures
    ending together."""
    p = packets(flv)
    video = [(t, k) for kind, t, k in p if kind == "video"]
    audio = [t for kind, t, k in p if kind == "audio"]
    problems = []
    for name, times in (("video", [t for t, _ in video]), ("audio", audio)):
        if any(b < a for a, b in zip(times, times[1:])):
            problems.append(name + " times go back")
    keys = [i for i, (_, k) in enumerate(video) if k]
    if keys != list(range(0, len(video), 15)):
        problems.append("key pictures at %s" % keys[:20])
    if len(video) > 30 and not SANITIZED:
        rate = (len(video) - 1) * 1000.0 / (video[-1][0] - video[0][0])
        # Never faster than the camera; slower only as far as a loaded
        # machine drops pictures (the 15-a-second pace with no drop is what
        # bench_publish_nginx measures on a quiet one).
        if not 5 <= rate <= 18:
            problems.append("%.1f pictures a second" % rate)
    if with_audio:
        gaps = sorted(b - a for a, b in zip(audio, audio[1:]))
        if not audio or gaps[len(gaps) // 2] not in (46, 47) or gaps[0] < 0:
            problems.append("sound gaps %s" % sorted(set(gaps)))
        elif abs(audio[-1] - video[-1][0]) > 1000 and not SANITIZED:
            problems.append("sound ends at %d, pictures at %d" % (audio[-1], video[-1][0]))
    print("%s: %d pictures, %d key, %d sound messages%s" % (stem, len(video), len(keys), len(audio),
                                                             "; " + "; ".join(problems) if problems else ""))
    return not problems


def main():
    qel, publish_swf, play_swf, checker, source, out = sys.argv[1:7]
    if shutil.which("nginx") is None or shutil.which("ffmpeg") is None or not os.path.exists(peer.MODULE):
        print("nginx with its RTMP module and ffmpeg are needed (scripts/install-deps)")
        sys.exit(1)
    shutil.rmtree(out, ignore_errors=True)
    media = os.path.join(out, "media")
    record = os.path.join(out, "record")
    os.makedirs(media)
    os.makedirs(record)
    proc, port = start_nginx(out, record)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
    try:
        movies = []
        for swf in (publish_swf, play_swf):
            copy = os.path.join(media, os.path.basename(swf))
            shutil.copyfile(swf, copy)
            movies.append(copy)
        with open(os.path.join(media, "rtmp-port.txt"), "w") as f:
            f.write(str(port))
        common = ["--trace", "--clock", "real", "--end-on-trace", "done"]
        publisher = subprocess.Popen([qel] + common + ["--seconds", "100", "--camera", "pattern", "--mic", "tone:440",
                                                       movies[0]],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        player = subprocess.Popen([qel] + common + ["--seconds", "80", movies[1]], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, env=env)
        played, played_err = player.communicate(timeout=150)
        # ffmpeg's reader joins the live stream too: what nginx hands it of
        # the stream (its metadata, the codecs; nginx's own data may come as
        # another stream).
        live = subprocess.run(["ffprobe", "-v", "error", "-rw_timeout", "20000000", "-show_entries",
                               "format_tags=note:stream=codec_name", "-of", "default=nw=1",
                               f"rtmp://127.0.0.1:{port}/live/cam"], capture_output=True, text=True, timeout=60)
        live_seen = sorted(l.strip() for l in live.stdout.splitlines() if l.strip())
        # The publisher stops once the player is done.
        with open(os.path.join(media, "stop.txt"), "w") as f:
            f.write("stop")
        published, published_err = publisher.communicate(timeout=150)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
    ok = compare("PublishLive", published, os.path.join(source, "PublishLive.published"))
    want_live = ["TAG:note=pattern cam", "codec_name=flv1", "codec_name=nellymoser"]
    print("ffprobe of the live stream: %s" % live_seen)
    if not set(want_live) <= set(live_seen):
        print("expected %s (%s)" % (sorted(want_live), live.stderr.strip()))
        ok = False
    ok = compare("PlayLive", played, os.path.join(source, "PlayLive.published")) and ok
    if not ok:
        sys.stdout.write("--- publisher stderr\n" + published_err + "--- player stderr\n" + played_err)
        sys.exit(1)
    # The recordings: their streams as ffprobe sees them, then the pictures
    # and the sound. The camera asked for 320 x 240 gives 192 x 144 (the
    # capture preset of 194 x 144 cut to the request's aspect; the camera
    # folder's camera_modes.py 320,240,15).
    for stem, streams, tone in (("cam", ["flv1,192,144", "nellymoser,22050"], "440"),
                                ("cam2", ["flv1,192,144", "nellymoser,22050"], "440")):
        flv = os.path.join(record, stem + ".flv")
        got = probe(flv)
        print(f"{stem}.flv streams {got}")
        if got != sorted(streams):
            print(f"expected {sorted(streams)}")
            sys.exit(1)
        if not check_timing(stem, flv, tone is not None):
            sys.exit(1)
        rgb, wav = decode(flv, out, stem)
        # 10 s at 15 frames a second; how many the camera codes depends on
        # the machine's pace (a sanitizer build codes a few a second), so
        # only a floor; the encoder's quality 90 keeps every picture above
        # 30 dB.
        args = [checker, rgb, "192", "144", "10", "30"]
        if tone:
            args += [wav, "22050", tone]
        check = subprocess.run(args, capture_output=True, text=True)
        sys.stdout.write(f"{stem}: " + check.stdout + check.stderr)
        if check.returncode != 0:
            sys.exit(1)


if __name__ == "__main__":
    main()
