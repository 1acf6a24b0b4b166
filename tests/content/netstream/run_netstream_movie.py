#!/usr/bin/env python3
"""Runs a NetStream movie against nginx serving media over HTTP on a free
loopback port.

The media are made here with ffmpeg into the scratch folder, which nginx
serves; the movie is copied there beside "http-port.txt" holding the port.
The trace is compared with the expected file, whose line "@META@" stands for
the metadata lines that ffprobe's view of clip.flv gives. A movie with a
file <Name>.qzs.cfg beside its expected file runs packed in a bundle with
that configuration and a log folder; the stream report lines of its log
(checked against the clip they name) follow its trace as "report" lines. With a checker, the
movie's mix is written to a WAV file and compared with ffmpeg's decode of the
sound of the clip the movie names in its first trace line "wav <file>"
("place" and "fades" lines check the mix too: check_places, check_fades).

usage: run_netstream_movie.py QEL MOVIE EXPECTED OUTDIR CHECKER|none [qel options...]
"""
import json
import math
import re
import os
import shutil
import socket
import struct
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
    long_clip = os.path.join(media, "long.flv")
    if not os.path.exists(long_clip):
        # Ten seconds of the test picture with a key frame a second, for
        # seeking on a server.
        ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=10", "-f", "lavfi", "-i", "testsrc=s=160x120:r=15:d=10",
               "-af", "volume=4", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100",
               "-c:v", "flv", "-g", "15", "-flvflags", "add_keyframe_index", long_clip)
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
    make_avc_media(media)
    make_turned_media(media)
    make_mp4_extras(media)
    # The HTTP live stream's playlist with its pieces named as files of
    # this machine.
    with open(os.path.join(media, "hls", "index.m3u8")) as f:
        lines = [("file://" + os.path.abspath(os.path.join(media, "hls", l.strip()))
                  if l.strip().endswith(".ts") else l.rstrip("\n")) for l in f]
    with open(os.path.join(media, "hls", "local-pieces.m3u8"), "w") as f:
        f.write("\n".join(lines) + "\n")
    # Names without an extension: what they hold is seen from their bytes.
    for source, name in (("avc.mp4", "movie-noext"), ("avc.flv", "flv-noext"), ("hls/index.m3u8", "hls/playlist")):
        shutil.copyfile(os.path.join(media, source), os.path.join(media, name))
    fade = os.path.join(media, "fade.flv")
    if not os.path.exists(fade):
        # Raw 16-bit noise, other on each side (no stretch of it repeats):
        # the mix holds it exactly.
        ffmpeg("-f", "lavfi", "-i", "anoisesrc=d=4:a=0.4:seed=1", "-f", "lavfi", "-i", "anoisesrc=d=4:a=0.4:seed=2",
               "-filter_complex", "[0][1]amerge=inputs=2[a]", "-map", "[a]",
               "-c:a", "pcm_s16le", "-ar", "44100", fade)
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
    # Key frames of a picture codec that no decoder plays (id 8), then
    # sound of a reserved format (9) beside Sorenson pictures.
    with open(os.path.join(media, "codec8.flv"), "wb") as f:
        f.write(b"FLV\1\1\0\0\0\x09\0\0\0\0")
        for i in range(30):
            body = bytes([0x18]) + bytes(40)
            f.write(bytes([9]) + len(body).to_bytes(3, "big") + (i * 100).to_bytes(3, "big") + bytes(4))
            f.write(body + (11 + len(body)).to_bytes(4, "big"))
    make_sound_gap(media)
    make_late_sound(media)
    make_own_complete(media)
    make_preload_files(media)
    make_time_jump(media)
    with open(os.path.join(media, "empty-sound.flv"), "wb") as f:
        # Sound tags with no body every 100 ms to 3 s, no pictures.
        f.write(b"FLV\1\4\0\0\0\x09\0\0\0\0")
        for i in range(31):
            f.write(bytes([8, 0, 0, 0]) + (i * 100).to_bytes(3, "big") + bytes(4) + (11).to_bytes(4, "big"))
    make_data_tracks(media)


def make_vp6_clip(media, writer, name="vp6.flv", quantiser=63):
    """vp6.flv: the test writer's VP6 pictures (64x48, 25 a second, four
    seconds) with the two tones in MP3, muxed by ffmpeg; vp6-q30.flv the
    same at quantiser 30."""
    clip = os.path.join(media, name)
    if os.path.exists(clip) or not os.path.exists(writer):
        return
    pictures = os.path.join(media, os.path.splitext(name)[0] + "-pictures.flv")
    subprocess.run([writer, pictures, str(quantiser)], check=True)
    ffmpeg("-i", pictures, "-f", "lavfi", "-i", "sine=f=440:d=4", "-f", "lavfi", "-i", "sine=f=660:d=4",
           "-filter_complex", "[1][2]amerge=inputs=2,volume=4[a]", "-map", "0:v", "-map", "[a]", "-c:v", "copy",
           "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-shortest", "-flvflags", "add_keyframe_index", clip)


def make_damaged_flv(media):
    """FLV files damaged in their tags, from clip.flv (Sorenson, MP3) and
    vp6.flv: every previous-tag size wrong; the last tag's size past the end
    of the file; the times of the second half two seconds back; and the
    pictures of the second half VP6 (a codec change), the sound going on."""
    clip = open(os.path.join(media, "clip.flv"), "rb").read()
    head = clip[:int.from_bytes(clip[5:9], "big") + 4]
    tags = list(flv_tags(clip))
    out = bytearray(head)
    for at, size, kind, t in tags:
        out += clip[at:at + size - 4] + (0xDEAD0000 + size).to_bytes(4, "big")
    open(os.path.join(media, "bad-sizes.flv"), "wb").write(bytes(out))
    out = bytearray(clip[:tags[-1][0]])
    out += clip[tags[-1][0]:tags[-1][0] + 1] + (0xFFFFF0).to_bytes(3, "big") + clip[tags[-1][0] + 4:]
    open(os.path.join(media, "past-end.flv"), "wb").write(bytes(out))

    def retimed(data, at, size, t):
        tag = bytearray(data[at:at + size])
        tag[4:7] = (t & 0xFFFFFF).to_bytes(3, "big")
        tag[7] = t >> 24
        return bytes(tag)
    out = bytearray(head)
    for at, size, kind, t in tags:
        out += retimed(clip, at, size, t - 2000) if t >= 2000 else clip[at:at + size]
    open(os.path.join(media, "back-in-time.flv"), "wb").write(bytes(out))
    vp6 = open(os.path.join(media, "vp6.flv"), "rb").read()
    kept = [(t, clip[at:at + size]) for at, size, kind, t in tags if kind != 9 or t < 2000]
    # VP6 from its second key frame (1.025 s) on, 975 ms later.
    kept += [(t + 975, retimed(vp6, at, size, t + 975)) for at, size, kind, t in flv_tags(vp6)
             if kind == 9 and t >= 1025]
    kept.sort(key=lambda entry: entry[0])
    open(os.path.join(media, "codec-change.flv"), "wb").write(head + b"".join(tag for _, tag in kept))


def flv_tags(data):
    """The whole tags of an FLV file: (offset, length with the previous-tag
    size, type, timestamp)."""
    at = int.from_bytes(data[5:9], "big") + 4
    while at + 11 <= len(data):
        size = int.from_bytes(data[at + 1:at + 4], "big")
        if at + 15 + size > len(data):
            break
        yield at, 15 + size, data[at], int.from_bytes(data[at + 4:at + 7], "big") | data[at + 7] << 24
        at += 15 + size


def make_own_complete(media):
    """tone-complete.flv: tone.flv with the server-style play-complete
    notice as a data message of its own at 1 s ("onPlayStatus" with
    {code "NetStream.Play.Complete", level "status"})."""
    data = open(os.path.join(media, "tone.flv"), "rb").read()

    def string(text):
        return len(text).to_bytes(2, "big") + text

    body = (b"\2" + string(b"onPlayStatus") + b"\3" + string(b"code") + b"\2" + string(b"NetStream.Play.Complete") +
            string(b"level") + b"\2" + string(b"status") + b"\0\0\x09")
    notice = bytes([18]) + len(body).to_bytes(3, "big") + (1000).to_bytes(3, "big") + bytes(4) + body
    notice += (11 + len(body)).to_bytes(4, "big")
    out = bytearray(data[:int.from_bytes(data[5:9], "big") + 4])
    placed = False
    for at, size, kind, t in flv_tags(data):
        if not placed and t >= 1000:
            out += notice
            placed = True
        out += data[at:at + size]
    open(os.path.join(media, "tone-complete.flv"), "wb").write(bytes(out))


def amf0_data(name, *values):
    """The body of an AMF0 data message: the name, then strings and
    numbers."""
    def string(text):
        return b"\2" + len(text).to_bytes(2, "big") + text.encode()
    body = string(name)
    for v in values:
        body += string(v) if isinstance(v, str) else b"\0" + struct.pack(">d", v)
    return body


def data_tag(body, t):
    return bytes([18]) + len(body).to_bytes(3, "big") + (t & 0xFFFFFF).to_bytes(3, "big") + bytes([t >> 24, 0, 0, 0]) + \
        body + (11 + len(body)).to_bytes(4, "big")


def make_preload_files(media):
    """cues.flv: clip.flv (ffmpeg's, its onMetaData first) with more data
    messages: "onTextData" and "onCaption" at 0 ms right after the metadata
    and before the media, "onCuePoint" at 2000 ms among the media.
    data-only.flv: an FLV header and two data messages, no media."""
    data = open(os.path.join(media, "clip.flv"), "rb").read()
    out = bytearray(data[:int.from_bytes(data[5:9], "big") + 4])
    early = data_tag(amf0_data("onTextData", "first words", 1.5), 0) + data_tag(amf0_data("onCaption", "hello"), 0)
    placed_early = placed_cue = False
    for at, size, kind, t in flv_tags(data):
        if not placed_early and kind != 18:
            out += early
            placed_early = True
        if not placed_cue and t >= 2000:
            out += data_tag(amf0_data("onCuePoint", "late"), 2000)
            placed_cue = True
        out += data[at:at + size]
    open(os.path.join(media, "cues.flv"), "wb").write(bytes(out))
    with open(os.path.join(media, "data-only.flv"), "wb") as f:
        f.write(b"FLV\1\0\0\0\0\x09\0\0\0\0")
        f.write(data_tag(amf0_data("onMetaData", "no media"), 0) + data_tag(amf0_data("onTextData", "only data", 3.0), 0))


def make_time_jump(media):
    """jump.flv: the pictures of clip.flv without its sound, those from 2 s
    on moved 15 s later (a stream whose time jumps from 1.93 s to 17 s)."""
    data = open(os.path.join(media, "clip.flv"), "rb").read()
    out = bytearray(b"FLV\1\1\0\0\0\x09\0\0\0\0")
    for at, size, kind, t in flv_tags(data):
        if kind != 9:
            continue
        tag = bytearray(data[at:at + size])
        t += 15000 if t >= 2000 else 0
        tag[4:8] = (t & 0xFFFFFF).to_bytes(3, "big") + bytes([t >> 24])
        out += tag
    open(os.path.join(media, "jump.flv"), "wb").write(bytes(out))


def make_sound_gap(media):
    """tone-gap.flv: tone.flv without its sound tags from 1 s to 2 s."""
    data = open(os.path.join(media, "tone.flv"), "rb").read()
    out = bytearray(data[:int.from_bytes(data[5:9], "big") + 4])
    for at, size, kind, t in flv_tags(data):
        if not (kind == 8 and 1000 <= t < 2000):
            out += data[at:at + size]
    open(os.path.join(media, "tone-gap.flv"), "wb").write(bytes(out))


def make_late_sound(media):
    """Two seconds of a 440 Hz tone whose sound starts late: late-header.flv
    (AAC) with its sequence header moved behind the first 40 raw packets
    (0.93 s), which no decoder can read before it; late-aac.flv (AAC)
    without those 40 packets; late-mp3.flv (MP3) without its first 36 sound
    tags (0.94 s); no-header.flv (AAC) without its sequence header, so that
    none of its sound can be decoded; late-picture.flv, Sorenson pictures
    from 0 with MP3 sound from 0.94 s."""
    if os.path.exists(os.path.join(media, "late-picture.flv")):
        return
    aac = os.path.join(media, "tone-aac.flv")
    mp3 = os.path.join(media, "tone-mp3.flv")
    both = os.path.join(media, "tone-picture.flv")
    ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=2", "-af", "volume=4", "-ac", "2", "-ar", "44100",
           "-c:a", "aac", "-b:a", "128k", aac)
    ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=2", "-af", "volume=4", "-ac", "2", "-ar", "44100",
           "-c:a", "libmp3lame", "-b:a", "128k", mp3)
    ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=2", "-f", "lavfi", "-i", "testsrc=s=160x120:r=15:d=2",
           "-af", "volume=4", "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k",
           "-c:v", "flv", "-g", "15", both)
    long_both = os.path.join(media, "tone-picture-long.flv")
    ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=6", "-f", "lavfi", "-i", "testsrc=s=160x120:r=15:d=6",
           "-af", "volume=4", "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k",
           "-c:v", "flv", "-g", "15", long_both)

    def rewrite(source, name, change):
        data = open(source, "rb").read()
        tags = [(kind, t, data[at:at + size]) for at, size, kind, t in flv_tags(data)]
        out = bytearray(data[:int.from_bytes(data[5:9], "big") + 4])
        for tag in change(tags):
            out += tag
        open(os.path.join(media, name), "wb").write(bytes(out))

    def sound(tags):
        return [i for i, (kind, t, tag) in enumerate(tags) if kind == 8]

    def is_header(tag):
        return tag[11] >> 4 == 10 and tag[12] == 0

    def moved_header(tags):
        at = sound(tags)
        header = [i for i in at if is_header(tags[i][2])][0]
        raw = [i for i in at if i != header]
        # The header takes the time of the packet it goes in front of.
        moved = bytearray(tags[header][2])
        t = tags[raw[40]][1]
        moved[4:8] = (t & 0xFFFFFF).to_bytes(3, "big") + bytes([t >> 24])
        order = [i for i in range(len(tags)) if i != header]
        order.insert(order.index(raw[40]), None)
        return [bytes(moved) if i is None else tags[i][2] for i in order]

    def without(count, keep_header=True):
        def change(tags):
            at = [i for i in sound(tags) if not (keep_header and is_header(tags[i][2]))]
            gone = set(at[:count])
            return [tag for i, (kind, t, tag) in enumerate(tags) if i not in gone]
        return change

    def no_header(tags):
        return [tag for kind, t, tag in tags if not (kind == 8 and is_header(tag))]

    rewrite(aac, "late-header.flv", moved_header)
    rewrite(aac, "late-aac.flv", without(40))
    rewrite(aac, "no-header.flv", no_header)
    rewrite(mp3, "late-mp3.flv", without(36, False))
    rewrite(both, "late-picture.flv", without(36, False))
    rewrite(long_both, "late-long.flv", without(153, False))


def make_data_tracks(media):
    """data-amf0.mp4 and data-amf3.mp4: one script-data track each, two
    samples (at 0 and 0.5 s) calling onCuePoint with a name; the AMF3
    track's samples are AMF3 data messages (a 0 byte before the values)."""
    def full(kind, payload):
        return box(kind, b"\0\0\0\0" + payload)

    def u32(*values):
        return b"".join(v.to_bytes(4, "big") for v in values)

    def amf0_string(text):
        return b"\2" + len(text).to_bytes(2, "big") + text

    def cue(name):
        return (amf0_string(b"onCuePoint") + b"\3" + (4).to_bytes(2, "big") + b"name" +
                amf0_string(name) + b"\0\0\x09")

    identity = u32(0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    for kind, prefix in ((b"amf0", b""), (b"amf3", b"\0")):
        samples = [prefix + cue(b"one"), prefix + cue(b"two")]

        def movie(offset):
            stbl = box(b"stbl", full(b"stsd", u32(1) + box(kind, bytes(6) + b"\0\1")) +
                       full(b"stts", u32(1, 2, 500)) + full(b"stsc", u32(1, 1, 2, 1)) +
                       full(b"stsz", u32(0, 2, *[len(x) for x in samples])) + full(b"stco", u32(1, offset)))
            mdia = box(b"mdia", full(b"mdhd", u32(0, 0, 1000, 1000) + b"\x55\xc4\0\0") +
                       box(b"minf", stbl))
            trak = box(b"trak", full(b"tkhd", u32(0, 0, 1, 0, 1000) + bytes(16) + identity + u32(0, 0)) + mdia)
            mvhd = full(b"mvhd", u32(0, 0, 1000, 1000, 0x10000) + b"\1\0" + bytes(10) + identity +
                        bytes(24) + u32(2))
            return box(b"moov", mvhd + trak)

        ftyp = box(b"ftyp", b"isom\0\0\2\0isom")
        head = ftyp + movie(0)
        data = ftyp + movie(len(head) + 8) + box(b"mdat", b"".join(samples))
        open(os.path.join(media, "data-%s.mp4" % kind.decode()), "wb").write(data)


AVC_SIZE = (128, 96)


def make_avc_media(media):
    avc = os.path.join(media, "avc.mp4")
    if os.path.exists(avc):
        return
    # H.264 with B-frames and AAC, the movie box first; without an edit
    # list, so that ffmpeg's frame times are the times in the file.
    ffmpeg("-f", "lavfi", "-i", "testsrc=s=%dx%d:r=25:d=4" % AVC_SIZE, "-f", "lavfi", "-i", "sine=f=440:d=4",
           "-af", "volume=4", "-ac", "2", "-ar", "44100", "-c:a", "aac", "-b:a", "128k",
           "-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params", "bframes=2:b-adapt=0", "-g", "25", "-crf", "18",
           "-movflags", "+faststart", "-use_editlist", "0", avc)
    ffmpeg("-i", avc, "-c", "copy", "-f", "flv", os.path.join(media, "avc.flv"))
    # The same as an HTTP live stream of one-second pieces.
    os.makedirs(os.path.join(media, "hls"), exist_ok=True)
    ffmpeg("-i", avc, "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
           os.path.join(media, "hls", "index.m3u8"))
    shutil.copyfile(os.path.join(media, "hls", "index.m3u8"), os.path.join(media, "hls", "live.M3U8"))
    data = bytearray(open(avc, "rb").read())
    mdat = data.find(b"mdat")
    # Garbage over a stretch of the coded data: the decoders refuse what
    # they cannot read and play on.
    damaged = bytearray(data)
    for i in range(mdat + 4000, min(len(data), mdat + 40000), 7):
        damaged[i] = (i * 131) & 0xff
    open(os.path.join(media, "avc-damaged.mp4"), "wb").write(damaged)
    open(os.path.join(media, "avc-truncated.mp4"), "wb").write(data[: mdat + 20000])
    with open(os.path.join(media, "notflv.mp4"), "wb") as f:
        f.write(b"<html>not a movie</html>\n")
    # A decoder configuration of a version that does not exist.
    noconfig = bytearray(data)
    avcc = noconfig.find(b"avcC")
    noconfig[avcc + 4] = 0
    open(os.path.join(media, "avc-noconfig.mp4"), "wb").write(noconfig)


def make_turned_media(media):
    """turned90.mp4, turned180.mp4, mirrored.mp4: avc.mp4 with the track's
    matrix turning the picture a quarter turn (ffprobe: rotation -90), a half
    turn and mirroring it; twosounds.mp4: AAC at 44100 Hz, then AAC at 22050
    Hz and MP3 in later tracks."""
    turned = os.path.join(media, "turned90.mp4")
    if os.path.exists(turned):
        return
    data = bytearray(open(os.path.join(media, "avc.mp4"), "rb").read())
    tkhd = data.find(b"tkhd")
    at = tkhd + 8 + (20 if data[tkhd + 4] == 0 else 32) + 16
    for name, matrix in (("turned90.mp4", (0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000)),
                         ("turned180.mp4", (-0x10000, 0, 0, 0, -0x10000, 0, 0, 0, 0x40000000)),
                         ("mirrored.mp4", (-0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000))):
        data[at:at + 36] = b"".join(v.to_bytes(4, "big", signed=True) for v in matrix)
        open(os.path.join(media, name), "wb").write(data)
    ffmpeg("-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=2", "-f", "lavfi", "-i", "sine=f=440:d=2",
           "-f", "lavfi", "-i", "sine=f=880:d=2", "-f", "lavfi", "-i", "sine=f=660:d=2",
           "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "libx264", "-bf", "0",
           "-c:a:0", "aac", "-ar:a:0", "44100", "-c:a:1", "aac", "-ar:a:1", "22050", "-ac:a:1", "1",
           "-c:a:2", "libmp3lame", "-ar:a:2", "32000", os.path.join(media, "twosounds.mp4"))


XMP_UUID = bytes.fromhex("BE7ACFCB97A942E89C71999491E3AFAC")


def box(kind, payload):
    return (8 + len(payload)).to_bytes(4, "big") + kind + payload


def make_mp4_extras(media):
    """extras.mp4: AAC sound, two chapters, a PNG cover and an XMP packet
    after the movie box; extras-late.mp4 the same with a free box between
    the movie box and the packet (where no packet is looked for);
    images.mov: a track of PNG pictures, two a second, with sound."""
    extras = os.path.join(media, "extras.mp4")
    if os.path.exists(extras):
        return
    cover = os.path.join(media, "cover.png")
    ffmpeg("-f", "lavfi", "-i", "testsrc=s=32x24:d=1", "-frames:v", "1", cover)
    chapters = os.path.join(media, "chapters.txt")
    with open(chapters, "w") as f:
        f.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=800\ntitle=Opening\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=800\nEND=2000\ntitle=Second part\n")
    plain = os.path.join(media, "extras-plain.mp4")
    # The movie box last, so that boxes after it shift no sample offsets.
    ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=2", "-i", chapters, "-i", cover, "-map", "0", "-map", "2",
           "-map_chapters", "1", "-c:a", "aac", "-ac", "2", "-c:v", "copy", "-disposition:v:0", "attached_pic",
           plain)
    data = open(plain, "rb").read()
    # ffmpeg writes the chapter list in its version 1 form (times in 100 ns
    # units); the version read here is 0, times in the movie's timescale.
    moov = data.find(b"moov") - 4
    timescale = int.from_bytes(data[moov + 28:moov + 32], "big")
    at = data.find(b"chpl") - 4
    size = int.from_bytes(data[at:at + 4], "big")
    old = data[at + 8:at + size]
    count, pos, entries = old[8], 9, b""
    for _ in range(count):
        t = int.from_bytes(old[pos:pos + 8], "big") * timescale // 10000000
        n = old[pos + 8]
        entries += t.to_bytes(8, "big") + old[pos + 8:pos + 9 + n]
        pos += 9 + n
    chpl = box(b"chpl", b"\0\0\0\0" + bytes([count]) + entries)
    shrink = size - len(chpl)
    out = bytearray(data[:at] + chpl + data[at + size:])
    # The boxes holding it: the movie box and its user data.
    udta = out.rfind(b"udta", moov, at) - 4
    for start in (moov, udta):
        out[start:start + 4] = (int.from_bytes(out[start:start + 4], "big") - shrink).to_bytes(4, "big")
    xmp = box(b"uuid", XMP_UUID + b'<x:xmpmeta>qel extras</x:xmpmeta>')
    open(extras, "wb").write(bytes(out) + xmp)
    open(os.path.join(media, "extras-late.mp4"), "wb").write(bytes(out) + box(b"free", bytes(8)) + xmp)
    ffmpeg("-f", "lavfi", "-i", "testsrc=s=32x24:r=2:d=2", "-f", "lavfi", "-i", "sine=f=440:d=2", "-c:v", "png",
           "-c:a", "aac", "-ac", "2", os.path.join(media, "images.mov"))


def yuv_to_rgb(planes, w, h):
    """RGB bytes of a yuv420p picture the way the player converts one:
    BT.601 video range, each chroma sample shared by its 2x2 luma block."""
    y_plane, cb_plane = planes[:w * h], planes[w * h:w * h + w * h // 4]
    cr_plane = planes[w * h + w * h // 4:]
    out = bytearray(w * h * 3)
    for y in range(h):
        for x in range(w):
            lum = (min(max(y_plane[y * w + x], 16), 235) - 16) * 255 / 219
            c = (y // 2) * (w // 2) + x // 2
            cb = min(max(cb_plane[c] - 128, -112), 112) * 255 / 224
            cr = min(max(cr_plane[c] - 128, -112), 112) * 255 / 224
            rgb = (lum + 1.402 * cr, lum - 0.344136 * cb - 0.714136 * cr, lum + 1.772 * cb)
            out[(y * w + x) * 3:(y * w + x) * 3 + 3] = bytes(min(max(int(round(v)), 0), 255) for v in rgb)
    return bytes(out)


def decoded_frames(path, w, h):
    """ffmpeg's decode of a clip's pictures (yuv420p, each as coded) and
    their times."""
    # VP6 by ffmpeg's plain code: its SIMD inverse transform differs from
    # its plain one on large inter residuals (vp6-q30.flv).
    plain = ["-cpuflags", "0"] if os.path.basename(path).startswith("vp6") else []
    raw = subprocess.run(["ffmpeg", "-v", "error"] + plain + ["-i", path, "-an", "-fps_mode", "passthrough", "-f",
                          "rawvideo", "-pix_fmt", "yuv420p", "-"], capture_output=True, check=True).stdout
    n = w * h * 3 // 2
    probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_frames",
                                       "-show_entries", "frame=best_effort_timestamp_time", "-of", "json", path],
                                      capture_output=True, text=True, check=True).stdout)
    return [raw[i:i + n] for i in range(0, len(raw), n)], [float(f["best_effort_timestamp_time"])
                                                           for f in probe["frames"]]


def check_shown_frames(got, media):
    """Lines "frame CLIP TIME W H HEX" (a picture shown at a frame) and
    "frame CLIP TIME same" (the picture of the line before shown again)
    become one line a clip: every picture must be ffmpeg's decode of the
    frame due at its time, or of the one before (the picture may be a frame
    behind the clock), converted as the player converts: within 1 in every
    channel of every pixel for VP6 (whose planes are ffmpeg's exactly), at
    45 dB or more for Sorenson. A clip shown from its first frame must show
    every frame; one shown from later on (after a seek) is matched only."""
    if "\nframe " not in "\n" + got:
        return got
    out, clips, pending = [], {}, {}
    for line in got.splitlines():
        if not line.startswith("frame "):
            out.append(line)
            continue
        fields = line.split(" ", 5)
        name, t = fields[1], float(fields[2])
        if name not in clips:
            clips[name] = {"faults": [], "shown": set(), "picture": None, "frames": None}
            out.append("@FRAMES %s@" % name)
        c = clips[name]
        if fields[3] != "same":
            w, h = int(fields[3]), int(fields[4])
            if c["frames"] is None:
                c["size"] = (w, h)
                frames, times = decoded_frames(os.path.join(media, name), w, h)
                c["frames"], c["times"] = [yuv_to_rgb(f, w, h) for f in frames], times
            c["picture"] = bytes.fromhex(fields[5])
        elif c["picture"] is None:
            c["faults"].append("'same' before any picture")
            continue
        frames, times = c["frames"], c["times"]
        due = max([i for i, ft in enumerate(times) if ft <= t + 1e-6] or [0])
        vp6 = name.startswith("vp6")
        best, best_score = None, None
        for i in (due, due - 1):
            if i < 0 or len(c["picture"]) != len(frames[i]):
                continue
            if vp6:
                score = max(abs(a - b) for a, b in zip(c["picture"], frames[i]))
                good = score <= 1
            else:
                score = psnr(c["picture"], frames[i])
                good = score >= 45
            if good:
                best = i
                break
            best_score = score if best_score is None else best_score
        if best is None:
            c["faults"].append("at %.3f s frame %d due: %s %s" % (t, due, "largest difference" if vp6 else "PSNR",
                                                                  best_score))
        else:
            # Frames that decode to the same picture are all shown with it.
            c["shown"].update(i for i, f in enumerate(frames) if f == frames[best])
    lines = []
    for line in out:
        if line.startswith("@FRAMES "):
            name = line[8:-1]
            c = clips[name]
            whole = 0 in c["shown"]
            missing = sorted(set(range(len(c["frames"] or []))) - c["shown"]) if whole else []
            if not c["shown"]:
                line = "frames %s: none matched (%s)" % (name, "; ".join(c["faults"][:5]))
            elif c["faults"] or missing:
                line = "frames %s: %d faults (%s), frames never shown %s" % (
                    name, len(c["faults"]), "; ".join(c["faults"][:5]), missing[:20])
            elif whole:
                line = "frames %s: every picture ffmpeg's frame for its time, all %d shown" % (name, len(c["frames"]))
            else:
                line = "frames %s: every picture ffmpeg's frame for its time" % name
        lines.append(line)
    return "".join(l + "\n" for l in lines)


def check_pictures(got, media):
    """Lines "picture LABEL TIME W H HEX" become "picture LABEL ok" when the
    picture is ffmpeg's decode of the frame due at that time (or the one
    before: the picture may be a frame behind the clock)."""
    if "\npicture " not in "\n" + got:
        return got
    w, h = AVC_SIZE
    frames, times = avc_frames(media)

    out = []
    for line in got.splitlines():
        if not line.startswith("picture "):
            out.append(line)
            continue
        _, label, t, pw, ph, hexdata = line.split(" ", 5)
        t = float(t)
        due = max([i for i, ft in enumerate(times) if ft <= t + 1e-6] or [0])
        if (int(pw), int(ph)) != (w, h) or len(hexdata) != w * h * 6:
            out.append("picture %s of size %sx%s" % (label, pw, ph))
            continue
        ours = bytes.fromhex(hexdata)
        scores = {i: psnr(ours, frames[i]) for i in range(max(0, due - 3), min(len(frames), due + 3))}
        best = max(scores, key=scores.get)
        if best in (due, due - 1) and scores[best] >= 40:
            out.append("picture %s ok" % label)
        else:
            out.append("picture %s at %.3f s: frame %d due, best match frame %d at %.1f dB" %
                       (label, t, due, best, scores[best]))
    return "".join(l + "\n" for l in out)


def stage_pixels(png):
    """The stage's last picture as RGB bytes, and its width."""
    stage = subprocess.run(["ffmpeg", "-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                           capture_output=True, check=True).stdout
    probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", png],
                                      capture_output=True, text=True, check=True).stdout)
    return stage, probe["streams"][0]["width"]


def check_cleared(got, png):
    """A line "stage cleared X Y W H" becomes "stage cleared ok" when that
    rectangle of the stage's last picture is all the stage colour (the
    colour of its bottom right corner)."""
    lines = got.splitlines()
    for n, line in enumerate(lines):
        if not line.startswith("stage cleared "):
            continue
        x0, y0, w, h = [int(v) for v in line.split()[2:6]]
        stage, sw = stage_pixels(png)
        colour = stage[-3:]
        other = sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
                    if stage[(y * sw + x) * 3:(y * sw + x) * 3 + 3] != colour)
        lines[n] = "stage cleared ok" if other == 0 else "stage cleared: %d pixels not the stage colour" % other
    return "".join(l + "\n" for l in lines)


def check_matches(got, png):
    """A line "stage matches X1 Y1 X2 Y2 W H" becomes "stage matches ok"
    when the W x H rectangle at X1, Y1 of the stage's last picture shows
    what the one at X2, Y2 does (95 % of the pixels within 8 in every
    channel) and is not all one colour."""
    lines = got.splitlines()
    for n, line in enumerate(lines):
        if not line.startswith("stage matches "):
            continue
        x1, y1, x2, y2, w, h = [int(v) for v in line.split()[2:8]]
        stage, sw = stage_pixels(png)

        def at(x, y):
            return stage[(y * sw + x) * 3:(y * sw + x) * 3 + 3]
        close = sum(1 for y in range(h) for x in range(w)
                    if max(abs(a - b) for a, b in zip(at(x1 + x, y1 + y), at(x2 + x, y2 + y))) <= 8)
        colours = len(set(at(x1 + x, y1 + y) for y in range(0, h, 4) for x in range(0, w, 4)))
        ok = close >= 0.95 * w * h and colours > 1
        lines[n] = "stage matches ok" if ok else "stage matches: %d of %d pixels alike, %d colours" % (
            close, w * h, colours)
    return "".join(l + "\n" for l in lines)


def psnr(a, b):
    se = sum((x - y) * (x - y) for x, y in zip(a, b))
    return 200.0 if se == 0 else 10 * math.log10(255 * 255 * len(a) / se)


def avc_frames(media):
    """ffmpeg's decode of avc.mp4: its RGB frames and their times."""
    avc = os.path.join(media, "avc.mp4")
    w, h = AVC_SIZE
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", avc, "-vsync", "passthrough", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    frames = [raw[i:i + w * h * 3] for i in range(0, len(raw), w * h * 3)]
    probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_frames",
                                       "-show_entries", "frame=best_effort_timestamp_time", "-of", "json", avc],
                                      capture_output=True, text=True, check=True).stdout)
    return frames, [float(f["best_effort_timestamp_time"]) for f in probe["frames"]]


def check_plane(got, media, png):
    """A line "stage picture X Y TIME [ZX ZY PX PY]" becomes "stage picture
    ok" when the stage's last picture shows, at X, Y, ffmpeg's decode of the
    frame due at TIME (or the one before), under the red square the movie
    draws at 0, 0, 16, 16. With a zoom and pan, the part of the picture they
    pick fills the viewport (compared with a plain enlargement, so at a lower
    ratio)."""
    lines = got.splitlines()
    at = [i for i, l in enumerate(lines) if l.startswith("stage picture ")]
    if not at:
        return got
    fields = lines[at[0]].split()[2:]
    px, py, t = int(fields[0]), int(fields[1]), float(fields[2])
    zx, zy, panx, pany = [float(v) for v in fields[3:7]] if len(fields) >= 7 else (1, 1, 0, 0)
    w, h = AVC_SIZE
    sw_, sh_ = int(w / zx), int(h / zy)
    ox, oy = (w - sw_) // 2, (h - sh_) // 2
    x0, y0 = ox + int(ox * panx), oy + int(oy * pany)
    stage, sw = stage_pixels(png)

    def pixel(x, y):
        i = (y * sw + x) * 3
        return tuple(stage[i:i + 3])

    frames, times = avc_frames(media)
    if (zx, zy) != (1, 1):
        def enlarged(frame):
            out = bytearray()
            for y in range(h):
                for x in range(w):
                    i = ((y0 + y * sh_ // h) * w + x0 + x * sw_ // w) * 3
                    out += frame[i:i + 3]
            return bytes(out)
        frames = [enlarged(f) for f in frames]
    least = 40 if (zx, zy) == (1, 1) else 22
    due = max([i for i, ft in enumerate(times) if ft <= t + 1e-6] or [0])
    crop = bytearray()
    for y in range(h):
        for x in range(w):
            crop += bytes(pixel(px + x, py + y))

    # The square covers the plane's corner: the rest is compared.
    def masked(frame):
        out = bytearray()
        for y in range(h):
            row = frame[y * w * 3:(y + 1) * w * 3]
            start = max(0, 16 - px) if y + py < 16 else 0
            out += row[start * 3:]
        return out

    ours = masked(crop)
    scores = {i: psnr(ours, masked(frames[i])) for i in range(max(0, due - 3), min(len(frames), due + 3))}
    best = max(scores, key=scores.get)
    red = pixel(px + 2, py + 2) == (255, 0, 0) and pixel(px + 15, py + 15) == (255, 0, 0)
    # An enlargement tells neighbouring frames apart less surely: there the
    # frame due (or the one before) must reach the ratio, best or not.
    shown = best in (due, due - 1) or ((zx, zy) != (1, 1) and max(scores.get(due, 0), scores.get(due - 1, 0)) >= least)
    if shown and scores[best] >= least and red:
        lines[at[0]] = "stage picture ok"
    else:
        lines[at[0]] = "stage picture at %.3f s: frame %d due, best match frame %d at %.1f dB, square on top %s" % (
            t, due, best, scores[best], red)
    return "".join(l + "\n" for l in lines)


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

    codecs = {"mp3": 2, "flv1": 2, "vp6f": 4, "adpcm_swf": 1, "pcm_s16le": 3}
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
    # The RTMP module, when installed, serves the media as video on demand
    # ("vod") and passes on what is published live ("live").
    rtmp = ""
    if os.path.exists(RTMP_MODULE):
        rtmp = f"""rtmp {{
    server {{
        listen 127.0.0.1:{rtmp_port};
        chunk_size 4096;
        application vod {{
            play {media};
        }}
        application live {{
            live on;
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


def run_beside_nginx(qel, movie, out, media, options, locations="", config=None):
    """Runs the movie from the media folder with nginx serving that folder;
    the ports are written beside the movie. With a configuration file the
    movie runs packed in a bundle with it, its logs in out/logs."""
    proc, port, rtmp_port = start_nginx(out, media, locations)
    try:
        copy = os.path.join(media, os.path.basename(movie))
        shutil.copyfile(movie, copy)
        folders = [media]
        if config:
            bundle = os.path.splitext(copy)[0] + ".bundle"
            shutil.rmtree(bundle, ignore_errors=True)
            subprocess.run([os.path.join(os.path.dirname(qel), "qelpack"), "--bare", copy, bundle], check=True)
            shutil.copyfile(config, os.path.join(bundle, "qzs.cfg"))
            # A clip beside the movie, for plays of a relative name.
            shutil.copyfile(os.path.join(media, "clip.flv"), os.path.join(bundle, "clip.flv"))
            folders.append(bundle)
            logs = os.path.join(out, "logs")
            shutil.rmtree(logs, ignore_errors=True)
            options = options + ["--log-dir", logs]
            copy = bundle
        for folder in folders:
            with open(os.path.join(folder, "http-port.txt"), "w") as f:
                f.write(str(port))
            with open(os.path.join(folder, "rtmp-port.txt"), "w") as f:
                f.write(str(rtmp_port))
            # The media folder's absolute path, for plays of absolute paths.
            with open(os.path.join(folder, "media-folder.txt"), "w") as f:
                f.write(os.path.abspath(media))
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
        run = subprocess.run([qel, "--trace"] + options + [copy], capture_output=True, text=True, timeout=120, env=env)
        run.port = port
        run.rtmp_port = rtmp_port
        run.bundle = copy if config else None
        return run
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()


def start_cut_server(media):
    """A server on a free loopback port (written to cut-port.txt) whose
    /cut.flv and /cut-half.flv say they are 10 GB long and end after the
    whole of clip.flv or after its first half: downloads cut short."""
    import socketserver
    import threading
    clip = open(os.path.join(media, "clip.flv"), "rb").read()
    bodies = {"/cut.flv": clip, "/cut-half.flv": clip[:len(clip) // 2 + 7]}

    class Handler(socketserver.StreamRequestHandler):
        def handle(self):
            line = self.rfile.readline().split()
            while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                pass
            body = bodies.get(line[1].decode() if len(line) > 1 else "")
            if body is None:
                self.wfile.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 10000000000\r\n"
                             b"Connection: close\r\n\r\n" + body)

    class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(media, "cut-port.txt"), "w") as f:
        f.write(str(server.server_address[1]))
    return server


def check_reports(log, media, run):
    """The stream report lines of the log, each as a line "report ...":
    the encoded rate (packets a second over the span of their times) and
    bit rate must be those of the clip the line names, the rendering rate
    within a fifth of the clip's picture rate and the rendered bit rate
    within a third of the encoded one; what passes reads "ok". The URL reads
    PORT/<name> for nginx's files, BUNDLE/<name> for the bundle's and
    RTMP/<path> for nginx's RTMP module; the numbers of the last two read
    "#"."""
    out = []
    for line in log.splitlines():
        if "encodedFPS=" not in line:
            continue
        fields = dict(f.split("=", 1) for f in line.strip().split(","))
        url = fields.get("url", "")
        places = [("http://127.0.0.1:%d/" % run.port, "PORT/", media),
                  ("rtmp://127.0.0.1:%d/" % run.rtmp_port, "RTMP/", None)]
        if run.bundle:
            places.append(("app:/", "BUNDLE/", None))
        name, shown, folder = None, url, None
        for prefix, label, where in places:
            if url.startswith(prefix):
                name, shown, folder = url[len(prefix):], label + url[len(prefix):], where
        data = open(os.path.join(folder, name), "rb").read() if folder else b""
        tags = [(kind, t, size - 15) for _, size, kind, t in flv_tags(data) if kind in (8, 9)]
        pictures = sorted(t for kind, t, _ in tags if kind == 9)
        checked = []
        for key, value in fields.items():
            if key == "url":
                value = shown
            elif not tags and re.fullmatch(r"[0-9.]+k?", value):
                value = "#"
            elif tags and key in ("encodedFPS", "encodedVideoBitrate", "renderingFPS", "renderingVideoBitrate"):
                times = [t for _, t, _ in tags]
                span = max(times) - min(times)
                encoded_rate = math.floor((len(tags) * 1000 / span + 0.005) * 100) / 100
                encoded_bits = int(sum(n for _, _, n in tags) * 1000 / span) >> 7
                picture_rate = (len(pictures) - 1) * 1000 / (pictures[-1] - pictures[0])
                number = float(value.rstrip("k"))
                good = {"encodedFPS": abs(number - encoded_rate) < 1e-6,
                        "encodedVideoBitrate": number == encoded_bits,
                        "renderingFPS": abs(number - picture_rate) <= picture_rate / 5,
                        "renderingVideoBitrate": abs(number - encoded_bits) <= encoded_bits / 3}[key]
                value = "ok" if good else "%s (clip: %d packets over %d ms, %d pictures)" % (
                    value, len(tags), span, len(pictures))
            checked.append(key + "=" + value)
        out.append("report " + ",".join(checked))
    return "".join(l + "\n" for l in out)


def check_places(got, media, wav, out):
    """Lines "place FILE START FROM": the movie's clock started at START ms
    of its timer (the mix's time) and FILE's decodable sound starts at FROM
    ms. ffmpeg's decode of FILE, its times kept and silence put in front of
    its first sound (the part before FROM silenced: sound no decoder can
    read), must be in the mix at START, give or take 60 ms (the timer's
    frames), at 10 dB or more (sound where the silence should be, or
    missing, gives less); the line becomes "place FILE ok" or tells what was found."""
    import array
    with open(wav, "rb") as f:
        mix = array.array("h", f.read()[44:])
    lines = []
    for line in got.splitlines():
        m = re.match(r"^place (\S+) (-?\d+) (\d+)$", line)
        if not m:
            lines.append(line)
            continue
        name, start, skip = m.group(1), int(m.group(2)), int(m.group(3))
        raw = os.path.join(out, "place.raw")
        ffmpeg("-copyts", "-i", os.path.join(media, name), "-vn", "-af", "aresample=async=1:first_pts=0",
               "-f", "s16le", "-ac", "2", "-ar", "44100", raw)
        with open(raw, "rb") as f:
            ref = array.array("h", f.read())
        for i in range(min(len(ref), 2 * (skip * 441 // 10))):
            ref[i] = 0
        frames = len(ref) // 2
        # Every fifth frame of the loud part, for speed.
        picks = [i for i in range(0, frames, 5) if abs(ref[2 * i]) > 1000 or abs(ref[2 * i + 1]) > 1000]

        def error(lag, at):
            e = 0.0
            for i in at:
                j = i + lag
                if j < 0 or 2 * j + 1 >= len(mix):
                    e += ref[2 * i] ** 2 + ref[2 * i + 1] ** 2
                else:
                    e += (mix[2 * j] - ref[2 * i]) ** 2 + (mix[2 * j + 1] - ref[2 * i + 1]) ** 2
            return e
        guess = start * 441 // 10
        coarse = picks[::20]
        lag = min(range(guess - 22050, guess + 22050, 4), key=lambda l: error(l, coarse))
        lag = min(range(lag - 8, lag + 9), key=lambda l: error(l, picks))
        # The whole of it at that place, silence included.
        every = range(0, frames)
        signal = sum(ref[2 * i] ** 2 + ref[2 * i + 1] ** 2 for i in every)
        noise = error(lag, every)
        snr = 10 * math.log10(signal / noise) if noise > 0 else 200
        off = (lag - guess) / 44.1
        if abs(off) <= 60 and snr >= 10:
            lines.append("place %s ok" % name)
        else:
            lines.append("place %s at %+.0f ms from the clock's start, %.1f dB" % (name, off, snr))
    return "".join(l + "\n" for l in lines)


def check_fades(got, media, wav, out):
    """Lines "fades FILE": FILE's raw sound played, paused, resumed and
    sought. The mix is looked at buffer by buffer (1024 frames, as the mixer
    makes them, after the output's silence at open: a buffer, then 32
    frames): a buffer is silence, the file's next samples after the
    buffer before, or a start: its frames are the file's from some place on,
    frame i at (32768 * i / 1024) / 32768 of their level (rounded down), the
    next buffer the file's own from there. The line tells where each start
    took the file from (its start, where a pause left it, elsewhere), or
    what the buffers that are none of these hold."""
    import array
    with open(wav, "rb") as f:
        mix = array.array("h", f.read()[44:])
    lines = []
    for line in got.splitlines():
        m = re.match(r"^fades (\S+)$", line)
        if not m:
            lines.append(line)
            continue
        name = m.group(1)
        raw = os.path.join(out, "fade.raw")
        ffmpeg("-i", os.path.join(media, name), "-f", "s16le", "-ac", "2", "-ar", "44100", raw)
        with open(raw, "rb") as f:
            ref = array.array("h", f.read())
        size = 1024
        frames = len(mix) // 2
        where = {}
        for i in range(len(ref) // 2 - 8):
            where.setdefault(tuple(ref[2 * i:2 * i + 16]), i)

        def own(at, n):
            # The file's frames from `at` on, silence past its end.
            part = ref[2 * at:2 * (at + n)]
            return part + array.array("h", bytes(4 * n - 2 * len(part)))
        starts, bad = [], []
        pos, stopped = None, None
        opening = size + 32
        if any(mix[:2 * opening]):
            bad.append("0 (sound within the silence at open)")
        for b in range(opening, frames - size + 1, size):
            buf = mix[2 * b:2 * (b + size)]
            if pos is not None and buf == own(pos, size):
                pos += size
                continue
            if not any(buf):
                if pos is not None:
                    stopped = pos
                pos = None
                continue
            at = where.get(tuple(mix[2 * (b + size):2 * (b + size) + 16]))
            o = at - size if at is not None else -1
            ramp = array.array("h", (((32768 * (k // 2) // size) * v) >> 15 for k, v in enumerate(own(o, size)))) \
                if o >= 0 else None
            if ramp is not None and buf == ramp:
                starts.append("the start" if o == 0 else "where it was paused" if o == stopped else "elsewhere")
                pos = o + size
                continue
            # Neither: the file's samples from elsewhere (a start without
            # its fade), or something else; the next buffer is looked at
            # afresh.
            at = where.get(tuple(buf[:16]))
            bad.append("%d (%s)" % (b, "the file's from frame %d unfaded" % at
                                    if at is not None and buf == own(at, size) else "not the file's"))
            pos = at + size if at is not None and buf == own(at, size) else None
        if bad:
            lines.append("fades %s: buffers at %s are neither silence, the file's next samples nor a start faded in"
                         % (name, ", ".join(bad[:5])))
        else:
            lines.append("fades %s: starts from %s, each faded in over 1024 frames; the file's own samples between"
                         % (name, ", ".join(starts)))
    return "".join(l + "\n" for l in lines)


def main():
    qel, movie, expected, out, checker = sys.argv[1:6]
    options = sys.argv[6:]
    if shutil.which("nginx") is None or shutil.which("ffmpeg") is None:
        print("nginx and ffmpeg are needed (scripts/install-deps)")
        sys.exit(1)
    os.makedirs(out, exist_ok=True)
    media = os.path.join(out, "media")
    make_media(media)
    make_vp6_clip(media, os.path.join(os.path.dirname(qel), "netstream_make_vp6_clip"))
    make_vp6_clip(media, os.path.join(os.path.dirname(qel), "netstream_make_vp6_clip"), "vp6-q30.flv", 30)
    # The same pictures in a QuickTime file ('VP6F' sample entries).
    if os.path.exists(os.path.join(media, "vp6.flv")) and not os.path.exists(os.path.join(media, "vp6.mov")):
        ffmpeg("-i", os.path.join(media, "vp6.flv"), "-c", "copy", "-f", "mov", os.path.join(media, "vp6.mov"))
    if os.path.exists(os.path.join(media, "vp6.flv")):
        make_damaged_flv(media)
    want = open(expected).read()
    # "@META@" stands for clip.flv's metadata, "@META name@" for another's.
    for name in re.findall(r"^@META ?([^@]*)@$", want, re.M):
        lines = metadata_lines(os.path.join(media, name or "clip.flv"))
        want = want.replace("@META%s@\n" % (" " + name if name else ""), "".join(l + "\n" for l in lines))
    if "@MOVMETA@\n" in want:
        want = want.replace("@MOVMETA@\n", "".join(l + "\n" for l in mov_lines(os.path.join(media, "clip.mov"))))
    wav = os.path.join(out, "mix.wav")
    places = re.search(r"^place ", want, re.M) is not None
    fades = re.search(r"^fades ", want, re.M) is not None
    if checker != "none" or places or fades:
        options = options + ["--audio", "wav:" + wav]
    png = os.path.join(out, "stage.png")
    # /slow/ serves the same files at 64 KB/s, for downloads that take time.
    slow = "location /slow/ { alias %s/; limit_rate 64k; }" % os.path.abspath(media)
    config = os.path.splitext(expected)[0] + ".qzs.cfg"
    config = config if os.path.exists(config) else None
    cut = start_cut_server(media)
    try:
        run = run_beside_nginx(qel, movie, out, media, options + ["--png", png], slow, config)
    finally:
        cut.shutdown()
    got = check_shown_frames(check_pictures(run.stdout, media), media)
    if config:
        log = os.path.join(out, "logs", "extvideo.txt")
        got += check_reports(open(log).read() if os.path.exists(log) else "", media, run)
    if "\nstage picture " in "\n" + got:
        got = check_plane(got, media, png)
    if "\nstage cleared " in "\n" + got:
        got = check_cleared(got, png)
    if "\nstage matches " in "\n" + got:
        got = check_matches(got, png)
    if places:
        got = check_places(got, media, wav, out)
    if fades:
        got = check_fades(got, media, wav, out)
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
