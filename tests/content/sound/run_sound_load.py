#!/usr/bin/env python3
"""Runs a Sound.load movie against nginx on a free loopback port.

tagged.mp3 is made here: ffmpeg writes ten seconds of two tones, mutagen
tags it (ID3 version 2.3). The trace's line "@ID3@" stands for the fields
mutagen reads back; the movie's mix is compared with ffmpeg's decode of the
file by the stream checker.

usage: run_sound_load.py QEL MOVIE EXPECTED OUTDIR CHECKER [qel options...]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netstream"))
from run_netstream_movie import ffmpeg, run_beside_nginx  # noqa: E402


def make_tagged(path):
    ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=10", "-f", "lavfi", "-i", "sine=f=660:d=10",
           "-filter_complex", "[0][1]amerge=inputs=2,volume=4[a]", "-map", "[a]",
           "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-write_xing", "0", path)
    # Debian's modules belong to its own interpreter.
    tag = ("from mutagen.id3 import ID3, TIT2, TPE1, TALB, COMM\n"
           "t = ID3()\n"
           "t.add(TIT2(encoding=1, text='Rising Tone'))\n"
           "t.add(TPE1(encoding=0, text='The Test Peer'))\n"
           "t.add(TALB(encoding=3, text='Loopback Sessions'))\n"
           "t.add(COMM(encoding=0, lang='eng', desc='', text='made by ffmpeg'))\n"
           "t.save(%r, v2_version=3)\n" % path)
    subprocess.run(["/usr/bin/python3", "-c", tag], check=True)


def id3_lines(path):
    read = ("from mutagen.id3 import ID3\n"
            "t = ID3(%r)\n"
            "for k, f in (('songName', 'TIT2'), ('artist', 'TPE1'), ('album', 'TALB')):\n"
            "    print('id3 %%s=%%s' %% (k, t[f].text[0]))\n"
            "print('id3 comment=%%s' %% t.getall('COMM')[0].text[0])\n" % path)
    return subprocess.run(["/usr/bin/python3", "-c", read], capture_output=True, text=True, check=True).stdout


def main():
    qel, movie, expected, out, checker = sys.argv[1:6]
    options = sys.argv[6:]
    media = os.path.join(out, "media")
    os.makedirs(media, exist_ok=True)
    tagged = os.path.join(media, "tagged.mp3")
    make_tagged(tagged)
    want = open(expected).read().replace("@ID3@\n", id3_lines(tagged))
    wav = os.path.join(out, "mix.wav")
    # nolength/ serves the same files through SSI, which sends no length.
    nolength = "location /nolength/ { alias %s/; ssi on; ssi_types *; }" % media
    run = run_beside_nginx(qel, movie, out, media, ["--audio", "wav:" + wav] + options, nolength)
    if run.returncode != 0 or run.stdout != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + run.stdout)
        sys.stdout.write("--- stderr\n" + run.stderr)
        sys.exit(1)
    ref = os.path.join(out, "reference.raw")
    ffmpeg("-i", tagged, "-f", "s16le", "-ac", "2", "-ar", "44100", ref)
    check = subprocess.run([checker, wav, ref], capture_output=True, text=True)
    sys.stdout.write(check.stdout + check.stderr)
    sys.exit(check.returncode)


if __name__ == "__main__":
    main()
