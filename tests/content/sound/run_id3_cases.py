#!/usr/bin/env python3
"""The ID3 tags a movie reads from MP3 files that Sound.load takes from nginx.

The sound is a short tone ffmpeg writes with no tags. Some files are tagged
by mutagen, and what the movie must read is mutagen's own reading of them
(values of version 1 tags cut of trailing blanks; a version 1 genre is its
byte). The others carry hand-made tags for the reader's rules: damaged or
unusual frames, unsynchronisation, compression, an extended header, header
flags, a tag larger than the file.

usage: run_id3_cases.py QEL MOVIE OUTDIR
"""
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netstream"))
from run_netstream_movie import ffmpeg, run_beside_nginx  # noqa: E402

KEYS = ["songName", "artist", "album", "year", "comment", "genre", "track", "TIT2", "TPE1", "TXXX", "WXXX", "WOAR",
        "TDRC", "COMM"]
DECLARED = KEYS[:7]


def escape(text):
    out = ""
    for unit in struct.unpack("<%dH" % (len(text.encode("utf-16-le")) // 2), text.encode("utf-16-le")):
        out += chr(unit) if 32 <= unit < 127 else "\\u%04x" % unit
    return out


def line(name, events, has_length, values):
    parts = ["%s: %s; length %s" % (name, " ".join(events), "true" if has_length else "false")]
    for k in KEYS:
        v = values.get(k)
        if isinstance(v, list):
            shown = "[" + "|".join(escape(x) for x in v) + "]"
        elif v is None:
            shown = "null" if k in DECLARED else "undefined"
        else:
            shown = escape(v)
        parts.append("%s=%s" % (k, shown))
    return "; ".join(parts)


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame(fid, body, fmt=0):
    return fid.encode() + struct.pack(">I", len(body)) + bytes([0, fmt]) + body


def tag(frames, major=3, flags=0, size=None):
    return b"ID3" + bytes([major, 0, flags]) + synchsafe(len(frames) if size is None else size) + frames


MUTAGEN = r'''
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TYER, TRCK, TCON, TXXX, WXXX, WOAR, COMM, TDRC
path, kind = sys.argv[1], sys.argv[2]
t = ID3()
if kind == "v23":
    t.add(TIT2(encoding=1, text="Titel \u00e9\U0001F600"))
    t.add(TPE1(encoding=0, text="K\u00fcnstler"))
    t.add(TALB(encoding=1, text="Album"))
    t.add(TYER(encoding=0, text="2001"))
    t.add(TRCK(encoding=0, text="5/9"))
    t.add(TCON(encoding=0, text="Rock"))
    t.add(TXXX(encoding=1, desc="mydesc", text="myvalue"))
    t.add(WXXX(encoding=1, desc="home", url="http://example.org/x"))
    t.add(WOAR(url="http://artist.example/"))
    t.add(COMM(encoding=0, lang="eng", desc="", text="comment one"))
    t.add(COMM(encoding=1, lang="deu", desc="zwei", text="comment two \u00df"))
    t.save(path, v1=2, v2_version=3)
elif kind == "v24":
    t.add(TIT2(encoding=3, text="\u00dcn\u00efcode \u2713"))
    t.add(TPE1(encoding=2, text="Big Endian"))
    t.add(TALB(encoding=0, text="Caf\u00e9"))
    t.add(TDRC(encoding=3, text="2004"))
    t.add(TXXX(encoding=3, desc="", text="plain"))
    t.add(COMM(encoding=3, lang="eng", desc="d", text="only one"))
    t.save(path, v1=0, v2_version=4)
else:
    t.add(TIT2(encoding=0, text="Short  "))
    t.add(TPE1(encoding=0, text="Artist\t\n"))
    t.add(TALB(encoding=0, text="Old Album"))
    t.add(TDRC(encoding=0, text="1999"))
    t.add(TRCK(encoding=0, text="7"))
    t.add(TCON(encoding=0, text="Rock"))
    t.add(COMM(encoding=0, lang="eng", desc="ID3v1 Comment", text="v1 comment"))
    t.save(path, v1=2, v2_version=3)
'''

READ = r'''
import sys, json
from mutagen.id3 import ID3, ParseID3v1
path, kind = sys.argv[1], sys.argv[2]
out = {}
if kind == "v1":
    last = open(path, "rb").read()[-128:]
    f = ParseID3v1(last)
    blank = " \t\r\n"
    for key, fid in (("songName", "TIT2"), ("artist", "TPE1"), ("album", "TALB"), ("year", "TDRC"),
                     ("comment", "COMM"), ("track", "TRCK")):
        out[key] = str(f[fid].text[0]).rstrip(blank) if fid in f else ""
    out["genre"] = str(last[127])
else:
    t = ID3(path, translate=False)
    for key, fid in (("songName", "TIT2"), ("artist", "TPE1"), ("album", "TALB"), ("year", "TYER"),
                     ("genre", "TCON"), ("track", "TRCK")):
        if fid in t:
            out[key] = str(t[fid].text[0])
    for fid in ("TIT2", "TPE1", "TDRC"):
        if fid in t:
            out[fid] = str(t[fid].text[0])
    for f in t.getall("TXXX"):
        out["TXXX"] = f.text[0]
    for f in t.getall("WXXX"):
        out["WXXX"] = f.url
    for f in t.getall("WOAR"):
        out["WOAR"] = f.url
    comments = [f.text[0] for f in t.getall("COMM")]
    if comments:
        out["COMM"] = comments
        out["comment"] = comments[-1]
print(json.dumps(out))
'''


def main():
    qel, movie, out = sys.argv[1:4]
    media = os.path.join(out, "media")
    os.makedirs(media, exist_ok=True)
    tone = os.path.join(out, "tone.mp3")
    ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=0.3", "-c:a", "libmp3lame", "-b:a", "64k", "-ar", "44100",
           "-write_xing", "0", "-id3v2_version", "0", "-write_id3v1", "0", tone)
    audio = open(tone, "rb").read()
    cases, want = [], []

    # Tags mutagen writes, read back by mutagen. (Debian's modules belong to
    # its own interpreter.)
    import json
    for kind, events in (("v23", ["id3", "id3", "complete"]), ("v24", ["id3", "complete"])):
        path = os.path.join(media, "m_%s.mp3" % kind)
        open(path, "wb").write(audio)
        subprocess.run(["/usr/bin/python3", "-c", MUTAGEN, path, kind], check=True)
        read = json.loads(subprocess.run(["/usr/bin/python3", "-c", READ, path, kind], capture_output=True,
                                         text=True, check=True).stdout)
        cases.append("m_" + kind)
        want.append(line("m_" + kind, events, True, read))
    # A version 1 tag alone: mutagen's tag is written, its last 128 bytes
    # kept after the sound.
    scratch = os.path.join(out, "v1-source.mp3")
    open(scratch, "wb").write(b"")
    subprocess.run(["/usr/bin/python3", "-c", MUTAGEN, scratch, "v1"], check=True)
    path = os.path.join(media, "m_v1.mp3")
    open(path, "wb").write(audio + open(scratch, "rb").read()[-128:])
    read = json.loads(subprocess.run(["/usr/bin/python3", "-c", READ, path, "v1"], capture_output=True, text=True,
                                     check=True).stdout)
    cases.append("m_v1")
    want.append(line("m_v1", ["id3", "complete"], True, read))

    ok = frame("TPE1", b"\x00after")
    made = [
        # A comment too short for its language, or for anything: skipped.
        ("comm_short", tag(frame("COMM", b"\x03") + ok), ["id3", "complete"], {"artist": "after", "TPE1": "after"}),
        ("comm_nolang", tag(frame("COMM", b"\x03en") + ok), ["id3", "complete"], {"artist": "after", "TPE1": "after"}),
        # An unknown encoding: the frame is skipped, the next one read.
        ("encoding9", tag(frame("TIT2", b"\x09hello") + ok), ["id3", "complete"], {"artist": "after", "TPE1": "after"}),
        # A FE FF start is no mark: it stays as U+FEFF.
        ("mark_fe_ff", tag(frame("TIT2", b"\x01\xfe\xff\x00h\x00i")), ["id3", "complete"],
         {"songName": "\ufeffhi", "TIT2": "\ufeffhi"}),
        # A high surrogate before a unit that is no low one: both go.
        ("lone_high", tag(frame("TIT2", b"\x02\xd8\x00\x00A\x00B")), ["id3", "complete"],
         {"songName": "B", "TIT2": "B"}),
        # Unsynchronisation: the 00 after each FF is dropped.
        ("unsync", tag(b"TIT2" + struct.pack(">I", 5) + b"\x00\x00" + b"\x00A\xff\x00\xe0B", flags=0x80),
         ["id3", "complete"], {"songName": "A\u00ff\u00e0B", "TIT2": "A\u00ff\u00e0B"}),
        # An extended header is skipped, not the tag.
        ("extended", tag(struct.pack(">I", 6) + b"\x00\x00\x00\x00\x00\x00" + frame("TIT2", b"\x00ext"), flags=0x40),
         ["id3", "complete"], {"songName": "ext", "TIT2": "ext"}),
        # A compressed frame: its length, then zlib.
        ("compressed", tag(frame("TIT2", struct.pack(">I", 6) + zlib.compress(b"\x00hello"), fmt=0x80)),
         ["id3", "complete"], {"songName": "hello", "TIT2": "hello"}),
        # A frame of no bytes does not end the reading.
        ("empty_frame", tag(frame("TIT2", b"") + ok), ["id3", "complete"], {"artist": "after", "TPE1": "after"}),
        # A frame larger than the tag ends it; what came before stays.
        ("too_large", tag(frame("TIT2", b"\x00kept") + b"TPE1" + struct.pack(">I", 0x7FFFFFFF) + b"\x00\x00\x00x"),
         ["id3", "complete"], {"songName": "kept", "TIT2": "kept"}),
        # An unknown header flag: no tag.
        ("flag_0x20", tag(frame("TIT2", b"\x00no"), flags=0x20), ["complete"], {}),
        # Version 2.2 has frames of its own: none are read, no event.
        ("version2", tag(b"TT2\x00\x00\x03\x00no", major=2), ["complete"], {}),
    ]
    for name, head, events, values in made:
        open(os.path.join(media, name + ".mp3"), "wb").write(head + audio)
        cases.append(name)
        want.append(line(name, events, True, values))
    # A tag claiming more than the file holds: no frame is looked for in it.
    open(os.path.join(media, "tag_past_data.mp3"), "wb").write(tag(b"", size=1 << 20) + audio)
    cases.append("tag_past_data")
    want.append(line("tag_past_data", ["complete"], False, {}))

    open(os.path.join(media, "cases.txt"), "w").write("\n".join(cases) + "\n")
    run = run_beside_nginx(qel, movie, out, media, ["--seconds", "30", "--end-on-trace", "done"])
    expected = "\n".join(want) + "\ndone\n"
    if run.returncode != 0 or run.stdout != expected:
        got = run.stdout.splitlines()
        for i, w in enumerate(expected.splitlines()):
            g = got[i] if i < len(got) else "(nothing)"
            if g != w:
                sys.stdout.write("--- want\n%s\n--- got\n%s\n" % (w, g))
        sys.stdout.write("--- status %d\n--- stderr\n%s" % (run.returncode, run.stderr))
        sys.exit(1)
    sys.stdout.write(run.stdout)


if __name__ == "__main__":
    main()
