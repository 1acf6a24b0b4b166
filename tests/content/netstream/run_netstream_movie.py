#!/usr/bin/env python3
"""Runs a NetStream movie against nginx serving media over HTTP on a free
loopback port.

The media are made here with ffmpeg into the scratch folder, which nginx
serves; the movie is copied there beside "http-port.txt" holding the port.
The trace is compared with the expected file, whose line "@META@" stands for
the metadata lines that ffprobe's view of clip.flv gives. With a checker, the
movie's mix is written to a WAV file and compared with ffmpeg's decode of the
sound of the clip the movie names in its first trace line "wav <file>".

usage: run_netstream_movie.py QEL MOVIE EXPECTED OUTDIR CHECKER|none [qel options...]
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "net", "rtmp", "peers"))
from run_movie_with_peer import free_port  # noqa: E402


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y"] + list(args), check=True)


def make_media(media):
    os.makedirs(media, exist_ok=True)
    clip = os.path.join(media, "clip.flv")
    if not os.path.exists(clip):
        # Two tones, one per side, and a test picture: Sorenson video, MP3.
        ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=4", "-f", "lavfi", "-i", "sine=f=660:d=4",
               "-f", "lavfi", "-i", "testsrc=s=160x120:r=15:d=4",
               "-filter_complex", "[0][1]amerge=inputs=2,volume=4[a]", "-map", "[a]", "-map", "2",
               "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-c:v", "flv", "-g", "15",
               "-flvflags", "add_keyframe_index", clip)
    tone = os.path.join(media, "tone.flv")
    if not os.path.exists(tone):
        # Ten seconds of sound only, its pitch rising, for seeking.
        ffmpeg("-f", "lavfi", "-i", "sine=f=300:d=10", "-af", "vibrato=f=0.5,volume=4", "-ac", "2",
               "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", tone)
    mov = os.path.join(media, "clip.mov")
    if not os.path.exists(mov):
        # MP3 sound with a text track of two captions and a title.
        srt = os.path.join(media, "captions.srt")
        with open(srt, "w") as f:
            f.write("1\n00:00:00,500 --> 00:00:01,200\nHello\n\n2\n00:00:01,500 --> 00:00:02,000\nWorld\n")
        ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=3", "-i", srt, "-af", "volume=4", "-ac", "2",
               "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-c:s", "mov_text",
               "-metadata", "title=Clip Title", mov)
    nosound = os.path.join(media, "pcm.mov")
    if not os.path.exists(nosound):
        # A track of a codec the stream does not play.
        ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "pcm_s16le", nosound)
    with open(os.path.join(media, "badbox.mp4"), "wb") as f:
        f.write(b"\0\0\0\x10ftypisom\0\0\2\0" + b"\0\0\0\x04free" + bytes(32))
    with open(clip, "rb") as f:
        data = f.read()
    with open(os.path.join(media, "truncated.flv"), "wb") as f:
        f.write(data[: len(data) // 2 + 7])
    with open(os.path.join(media, "notflv.flv"), "wb") as f:
        f.write(b"<html>not a video</html>\n")
    open(os.path.join(media, "empty.flv"), "wb").close()
    with open(os.path.join(media, "header-only.flv"), "wb") as f:
        f.write(data[:13])


def metadata_lines(clip):
    probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", clip],
                                      capture_output=True, text=True, check=True).stdout)
    fmt = probe["format"]
    audio = next(s for s in probe["streams"] if s["codec_type"] == "audio")
    video = next(s for s in probe["streams"] if s["codec_type"] == "video")
    num, den = video["r_frame_rate"].split("/")

    def number(v):
        v = float(v)
        return str(int(v)) if v == int(v) else repr(v)

    codecs = {"mp3": 2, "flv1": 2, "adpcm_swf": 1, "pcm_s16le": 3}
    return [
        "meta duration=" + number(fmt["duration"]),
        "meta width=" + number(video["width"]),
        "meta height=" + number(video["height"]),
        "meta framerate=" + number(float(num) / float(den)),
        "meta videocodecid=" + str(codecs[video["codec_name"]]),
        "meta audiosamplerate=" + number(audio["sample_rate"]),
        "meta stereo=" + ("true" if audio["channels"] == 2 else "false"),
        "meta audiocodecid=" + str(codecs[audio["codec_name"]]),
        "meta filesize=" + number(fmt["size"]),
    ]


def mov_lines(clip):
    probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", clip],
                                      capture_output=True, text=True, check=True).stdout)
    audio = next(s for s in probe["streams"] if s["codec_type"] == "audio")
    duration = max(float(s["duration"]) for s in probe["streams"])
    return [
        "meta duration=%g" % round(duration, 1),
        "meta audiosamplerate=" + audio["sample_rate"],
        "meta audiochannels=" + str(audio["channels"]),
        "meta audiocodecid=" + audio["codec_tag_string"],
        "meta title=" + probe["format"]["tags"]["title"],
    ]


RTMP_MODULE = "/usr/lib/nginx/modules/ngx_rtmp_module.so"


def start_nginx(out, media, locations=""):
    """locations: more server configuration, with {port} for the HTTP port."""
    port = free_port()
    rtmp_port = free_port()
    conf = os.path.join(out, "nginx.conf")
    # The RTMP module, when installed, serves the media as video on demand.
    rtmp = ""
    if os.path.exists(RTMP_MODULE):
        rtmp = f"""rtmp {{
    server {{
        listen 127.0.0.1:{rtmp_port};
        chunk_size 4096;
        application vod {{
            play {media};
        }}
    }}
}}
"""
    with open(conf, "w") as f:
        f.write(("load_module %s;\n" % RTMP_MODULE if rtmp else "") + rtmp + f"""daemon off;
master_process off;
worker_processes 1;
error_log {out}/nginx-error.log info;
pid {out}/nginx.pid;
events {{ worker_connections 64; }}
http {{
    access_log off;
    client_body_temp_path {out}/body;
    proxy_temp_path {out}/proxy;
    fastcgi_temp_path {out}/fastcgi;
    uwsgi_temp_path {out}/uwsgi;
    scgi_temp_path {out}/scgi;
    server {{
        listen 127.0.0.1:{port};
        root {media};
        {locations.replace("{port}", str(port))}
    }}
}}
""")
    proc = subprocess.Popen(["nginx", "-p", out, "-c", conf, "-e", f"{out}/nginx-error.log"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return proc, port, rtmp_port
        except OSError:
            if proc.poll() is not None:
                break
            time.sleep(0.02)
    proc.kill()
    sys.exit("nginx did not start (see %s/nginx-error.log)" % out)


def run_beside_nginx(qel, movie, out, media, options, locations=""):
    """Runs the movie from the media folder with nginx serving that folder;
    the ports are written beside the movie."""
    proc, port, rtmp_port = start_nginx(out, media, locations)
    try:
        copy = os.path.join(media, os.path.basename(movie))
        shutil.copyfile(movie, copy)
        with open(os.path.join(media, "http-port.txt"), "w") as f:
            f.write(str(port))
        with open(os.path.join(media, "rtmp-port.txt"), "w") as f:
            f.write(str(rtmp_port))
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
        return subprocess.run([qel, "--trace"] + options + [copy], capture_output=True, text=True, timeout=120, env=env)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()


def main():
    qel, movie, expected, out, checker = sys.argv[1:6]
    options = sys.argv[6:]
    if shutil.which("nginx") is None or shutil.which("ffmpeg") is None:
        print("nginx and ffmpeg are needed (scripts/install-deps)")
        sys.exit(1)
    os.makedirs(out, exist_ok=True)
    media = os.path.join(out, "media")
    make_media(media)
    want = open(expected).read()
    if "@META@\n" in want:
        want = want.replace("@META@\n", "".join(l + "\n" for l in metadata_lines(os.path.join(media, "clip.flv"))))
    if "@MOVMETA@\n" in want:
        want = want.replace("@MOVMETA@\n", "".join(l + "\n" for l in mov_lines(os.path.join(media, "clip.mov"))))
    wav = os.path.join(out, "mix.wav")
    if checker != "none":
        options = options + ["--audio", "wav:" + wav]
    run = run_beside_nginx(qel, movie, out, media, options)
    got = run.stdout
    if run.returncode != 0 or got != want:
        with open(os.path.join(out, "trace.txt"), "w") as f:
            f.write(got)
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + got)
        sys.stdout.write("--- stderr\n" + run.stderr)
        sys.exit(1)
    if checker != "none":
        first = got.splitlines()[0].split()
        source = os.path.join(media, first[1])
        ref = os.path.join(out, "reference.raw")
        ffmpeg("-i", source, "-vn", "-f", "s16le", "-ac", "2", "-ar", "44100", ref)
        check = subprocess.run([checker, wav, ref] + first[2:], capture_output=True, text=True)
        sys.stdout.write(check.stdout + check.stderr)
        if check.returncode != 0:
            sys.exit(1)


if __name__ == "__main__":
    main()
