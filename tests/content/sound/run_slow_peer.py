#!/usr/bin/env python3
"""Runs a movie beside a slow HTTP peer on a free loopback port.

The peer serves child.swf (made here: 300 frames at 24 a second, each with a
block of 230 frames of 5512 Hz 8-bit mono stream sound), frames.swf (2400
empty frames at 24 a second) and tone.mp3 (ffmpeg's
ten seconds of a 440 Hz tone at 128 kbit/s) in parts of 2300 bytes every
0.6 s: 16 frames of the child a second, a seventh of the tone's rate, both
slower than they play. The movie runs on the real clock with a WAV output
(so that a stream paces frames) and ends on its line "done", or after 40 s.

usage: run_slow_peer.py QEL MOVIE EXPECTED OUTDIR
"""
import http.server
import os
import shutil
import socketserver
import struct
import subprocess
import sys
import threading
import time


def tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 63, len(body)) + body


def child_swf():
    # Stage rectangle 550 x 400 pixels in 15-bit fields.
    bits = "01111" + format(0, "015b") + format(11000, "015b") + format(0, "015b") + format(8000, "015b")
    bits += "0" * (-len(bits) % 8)
    rect = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    frames = 300
    body = rect + struct.pack("<HH", 24 << 8, frames)
    body += tag(69, struct.pack("<I", 0x08))
    # SoundStreamHead2: raw, 5512 Hz, 8-bit, mono; 230 frames a block.
    body += tag(45, bytes([0x00, 0x00]) + struct.pack("<H", 230))
    for f in range(frames):
        block = bytes(128 + (60 if (j // 10) % 2 else -60) for j in range(230))
        body += tag(19, block) + tag(1, b"")
    body += tag(0, b"")
    return b"FWS" + bytes([13]) + struct.pack("<I", 8 + len(body)) + body


def frames_swf():
    # 2400 empty frames at 24 a second, no sound.
    bits = "01111" + format(0, "015b") + format(11000, "015b") + format(0, "015b") + format(8000, "015b")
    bits += "0" * (-len(bits) % 8)
    rect = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    frames = 2400
    body = rect + struct.pack("<HH", 24 << 8, frames) + tag(69, struct.pack("<I", 0x08))
    body += tag(1, b"") * frames + tag(0, b"")
    return b"FWS" + bytes([13]) + struct.pack("<I", 8 + len(body)) + body


class SlowPeer(http.server.BaseHTTPRequestHandler):
    files = {}

    def log_message(self, *args):
        pass

    def do_GET(self):
        data = self.files.get(self.path.split("?")[0])
        if data is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            for i in range(0, len(data), 2300):
                self.wfile.write(data[i:i + 2300])
                self.wfile.flush()
                time.sleep(0.6)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    qel, movie, expected, out = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    tone = os.path.join(out, "tone.mp3")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=10",
                    "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-write_xing", "0", tone],
                   check=True, stdin=subprocess.DEVNULL)
    SlowPeer.files = {"/child.swf": child_swf(), "/frames.swf": frames_swf(), "/tone.mp3": open(tone, "rb").read()}
    socketserver.ThreadingTCPServer.allow_reuse_address = True
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), SlowPeer)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        copy = os.path.join(out, os.path.basename(movie))
        shutil.copyfile(movie, copy)
        with open(os.path.join(out, "http-port.txt"), "w") as f:
            f.write(str(server.server_address[1]))
        run = subprocess.run([qel, "--trace", "--clock", "real", "--seconds", "40", "--end-on-trace", "done",
                              "--audio", "wav:" + os.path.join(out, "mix.wav"), copy],
                             capture_output=True, text=True, timeout=90)
    finally:
        server.shutdown()
        server.server_close()
    want = open(expected).read()
    if run.returncode != 0 or run.stdout != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + run.stdout)
        sys.stdout.write("--- stderr\n" + run.stderr[-2000:])
        sys.exit(1)


if __name__ == "__main__":
    main()
