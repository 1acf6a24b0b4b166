#!/usr/bin/env python3
"""Publishing against nginx's RTMP module on loopback: PublishLive runs with
the pattern camera and the tone microphone and publishes "cam" and "cam2"
to a live application that records them; PlayLive, a second qel run beside
it, plays them live and switches with play2. Then ffmpeg, the independent
decoder, reads nginx's recordings: every picture is compared with the
pattern camera's picture of the frame number read from it, and the sound's
strongest frequency must be the tone's.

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
    live = "".join(f"            {line};\n" for line in ("record all", f"record_path {record}", "record_unique off"))
    return peer.start_nginx(out, live)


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
    ok = compare("PlayLive", played, os.path.join(source, "PlayLive.published")) and ok
    if not ok:
        sys.stdout.write("--- publisher stderr\n" + published_err + "--- player stderr\n" + played_err)
        sys.exit(1)
    # The recordings: their streams as ffprobe sees them, then the pictures
    # and the sound.
    for stem, streams, tone in (("cam", ["flv1,320,240", "nellymoser,22050"], "440"),
                                ("cam2", ["flv1,320,240"], None)):
        flv = os.path.join(record, stem + ".flv")
        got = probe(flv)
        print(f"{stem}.flv streams {got}")
        if got != sorted(streams):
            print(f"expected {sorted(streams)}")
            sys.exit(1)
        rgb, wav = decode(flv, out, stem)
        # 10 s at 15 frames a second; how many the camera codes depends on
        # the machine's pace (a sanitizer build codes a few a second), so
        # only a floor; the encoder's quality 90 keeps every picture above
        # 30 dB.
        args = [checker, rgb, "320", "240", "10", "30"]
        if tone:
            args += [wav, "22050", tone]
        check = subprocess.run(args, capture_output=True, text=True)
        sys.stdout.write(f"{stem}: " + check.stdout + check.stderr)
        if check.returncode != 0:
            sys.exit(1)


if __name__ == "__main__":
    main()
