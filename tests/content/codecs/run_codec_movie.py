#!/usr/bin/env python3
"""Plays media made by ffmpeg through PlayMedia.swf in qel and checks what
the movie shows and sounds against ffmpeg's own decoding.

Video: every picture the movie traces must be one of the file's frames at
40 dB PSNR or more against ffmpeg's decode, in order, and every frame of the
file must be shown. Sound: the mix (a WAV file) against ffmpeg's decode of
the same file as it plays here: PCM, ADPCM and Nellymoser at the rate bits
of the stream's audio byte; G.711, Nellymoser 8 and 16 kHz and Speex
(against the decoder of its own library) at the codec's own 8000 or 16000
Hz, each packet stretched linearly to 11025 or 22050 Hz; both then widened
to 44100 Hz as the mixer does (the mean of two neighbours put between them
at each doubling); MP3 and AAC as ffmpeg makes them 44100 Hz stereo (MPEG-2
and 2.5 frames with each sample repeated). The SNR of each case is printed.

usage: run_codec_movie.py QEL MOVIE CHECKER OUTDIR CASE...
"""
import math
import os
import shutil
import struct
import subprocess
import sys


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-nostdin"] + list(args), check=True)


W, H = 64, 48


def picture(w, h):
    return ["-f", "lavfi", "-i", "testsrc=s=%dx%d:r=10:d=2" % (w, h)]


PICTURE = picture(W, H)
# A 440 Hz tone with a slow sweep above it, so that a wrong rate or a
# lost stretch shows.
def tone(rate, seconds=2):
    return ["-f", "lavfi", "-i", "sine=f=440:d=%g:sample_rate=%d" % (seconds, rate), "-f", "lavfi", "-i",
            "sine=f=1000:d=%g:sample_rate=%d" % (seconds, rate), "-filter_complex",
            "[0][1]amix=inputs=2,volume=1.6[a]", "-map", "[a]", "-ac", "1"]


def two_tones(rate, seconds=2):
    """440 Hz on the left, 1000 Hz on the right."""
    return ["-f", "lavfi", "-i", "sine=f=440:d=%g:sample_rate=%d" % (seconds, rate), "-f", "lavfi", "-i",
            "sine=f=1000:d=%g:sample_rate=%d" % (seconds, rate), "-filter_complex", "[0][1]amerge=inputs=2[a]",
            "-map", "[a]"]


def h264(profile, bframes, ext):
    return {"media": "avc.%s" % ext, "make": PICTURE + ["-c:v", "libx264", "-profile:v", profile, "-bf", str(bframes),
                                                         "-pix_fmt", "yuv420p", "-g", "10"], "video": True}


# name: how the file is made and how it plays.
CASES = {
    "h264-baseline": h264("baseline", 0, "flv"),
    "h264-main-bf0": h264("main", 0, "flv"),
    "h264-main-bf1": h264("main", 1, "flv"),
    "h264-main-bf3": h264("main", 3, "flv"),
    "h264-high-bf0": h264("high", 0, "flv"),
    "h264-high-bf3": h264("high", 3, "flv"),
    "h264-baseline-mp4": h264("baseline", 0, "mp4"),
    # Sizes that are no multiple of 16 (the stream's cropping) nor of 8.
    "h264-100x60": {"media": "avc.flv", "make": picture(100, 60) + ["-c:v", "libx264", "-profile:v", "main", "-bf", "2",
                                                                 "-pix_fmt", "yuv420p", "-g", "10"], "video": True,
                    "size": (100, 60)},
    "h264-130x74": {"media": "avc.mp4", "make": picture(130, 74) + ["-c:v", "libx264", "-profile:v", "high", "-bf", "0",
                                                                 "-pix_fmt", "yuv420p", "-g", "10"], "video": True,
                    "size": (130, 74)},
    # 4:2:2 and 4:4:4 pictures.
    "h264-422": {"media": "avc.mp4", "make": picture(100, 60) + ["-c:v", "libx264", "-profile:v", "high422", "-bf", "1",
                                                              "-pix_fmt", "yuv422p", "-g", "10"], "video": True,
                 "size": (100, 60)},
    "h264-444": {"media": "avc.mp4", "make": PICTURE + ["-c:v", "libx264", "-profile:v", "high444", "-bf", "1",
                                                     "-pix_fmt", "yuv444p", "-g", "10"], "video": True},
    # Pictures that say their colour matrix and range in the stream.
    "h264-bt709": dict(h264("main", 0, "flv"), make=h264("main", 0, "flv")["make"] + [
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"]),
    "h264-full-range": dict(h264("main", 0, "flv"), make=h264("main", 0, "flv")["make"][:-4] + [
        "-pix_fmt", "yuvj420p", "-color_range", "pc", "-g", "10"]),
    "h264-bt709-full": dict(h264("high", 0, "mp4"), make=h264("high", 0, "mp4")["make"][:-4] + [
        "-pix_fmt", "yuvj420p", "-color_range", "pc", "-g", "10", "-colorspace", "bt709", "-color_primaries", "bt709",
        "-color_trc", "bt709"]),
    "h264-high-bf3-mp4": h264("high", 3, "mp4"),
    "sorenson": {"media": "sorenson.flv", "make": PICTURE + ["-c:v", "flv", "-q:v", "3", "-g", "5"], "video": True},
    "sorenson-timeline": {"media": "sorenson.flv", "make": PICTURE + ["-c:v", "flv", "-q:v", "3", "-g", "5"],
                          "video": True, "timeline": True},
    # Sorenson pictures of the sizes with a code of their own (176x144,
    # 352x288, 320x240), an 8-bit custom size that is no multiple of 16, a
    # 16-bit custom size, and the coarsest and finest quantisers (the
    # finest needs the long escape of large levels).
    "sorenson-qcif": {"media": "sorenson.flv", "make": picture(176, 144) + ["-c:v", "flv", "-q:v", "3", "-g", "5"],
                      "video": True, "size": (176, 144)},
    "sorenson-cif": {"media": "sorenson.flv", "make": picture(352, 288) + ["-c:v", "flv", "-q:v", "4", "-g", "5"],
                     "video": True, "size": (352, 288)},
    "sorenson-qvga": {"media": "sorenson.flv", "make": picture(320, 240) + ["-c:v", "flv", "-q:v", "4", "-g", "5"],
                      "video": True, "size": (320, 240)},
    "sorenson-100x60": {"media": "sorenson.flv", "make": picture(100, 60) + ["-c:v", "flv", "-q:v", "3", "-g", "5"],
                        "video": True, "size": (100, 60)},
    "sorenson-400x226": {"media": "sorenson.flv", "make": picture(400, 226) + ["-c:v", "flv", "-q:v", "5", "-g", "5"],
                         "video": True, "size": (400, 226)},
    "sorenson-q31": {"media": "sorenson.flv", "make": PICTURE + ["-c:v", "flv", "-q:v", "31", "-g", "5"], "video": True},
    "sorenson-q1": {"media": "sorenson.flv", "make": PICTURE + ["-c:v", "flv", "-qmin", "1", "-q:v", "1", "-g", "5"],
                    "video": True},
    "screen": {"media": "screen.flv", "make": PICTURE + ["-c:v", "flashsv"], "video": True},
    "screen2": {"media": "screen.flv", "make": PICTURE + ["-c:v", "flashsv2"], "video": True},
    # The same frames as VideoFrame tags of a SWF timeline (no byte of
    # frame type and codec before each, as FLV has).
    "screen-timeline": {"media": "screen.flv", "make": PICTURE + ["-c:v", "flashsv"], "video": True, "timeline": True},
    # Sorenson pictures with a key frame every fifth, the application put
    # in the background and brought back: the video then waits for the
    # next key frame, showing the picture it had until then.
    "sorenson-resume": {"media": "sorenson.flv", "make": PICTURE + ["-c:v", "flv", "-q:v", "3", "-g", "5"], "video": True,
                        "timeline": True, "resume": True},
    # The same played by a NetStream: its clock runs on in the background;
    # back in front, the pictures due are passed over until a key frame.
    "sorenson-stream-resume": {"media": "sorenson.flv", "make": PICTURE + ["-c:v", "flv", "-q:v", "3", "-g", "5"],
                               "video": True, "resume": True, "away": (700, 950)},
    # A character of the second version has no decoder: it shows nothing.
    "screen2-timeline": {"media": "screen.flv", "make": PICTURE + ["-c:v", "flashsv2"], "video": True,
                         "timeline": True, "none": True},
    # Sound: the codec, the rate the file is made at, how it plays, the
    # least SNR (dB) it must reach.
    "pcm-22050": {"media": "s.flv", "make": tone(22050) + ["-c:a", "pcm_s16le"], "plays": "double", "db": 90},
    "adpcm-11025": {"media": "s.flv", "make": tone(11025) + ["-c:a", "adpcm_swf"], "plays": "double", "db": 90},
    "adpcm-44100": {"media": "s.flv", "make": tone(44100) + ["-c:a", "adpcm_swf"], "plays": "double", "db": 90},
    # 8-bit PCM, stereo PCM and ADPCM.
    "pcm-u8-11025": {"media": "s.flv", "make": tone(11025) + ["-c:a", "pcm_u8"], "plays": "double", "db": 90},
    "pcm-stereo-44100": {"media": "s.flv", "make": two_tones(44100) + ["-c:a", "pcm_s16le"], "plays": "double",
                         "db": 90},
    "adpcm-stereo-22050": {"media": "s.flv", "make": two_tones(22050) + ["-c:a", "adpcm_swf"],
                           "plays": "double", "db": 90},
    # A stream's PCM sound with the application in the background for
    # 700 ms: the sound is its player's and holds over the pause, then
    # fades in and plays on to its end.
    "pcm-resume": {"media": "s.flv", "make": tone(22050) + ["-c:a", "pcm_s16le"], "plays": "double",
                   "resume": True, "away": (700, 1400)},
    "nelly-44100": {"media": "s.flv", "make": tone(44100) + ["-c:a", "nellymoser"], "plays": "double", "db": 50},
    "nelly-22050": {"media": "s.flv", "make": tone(22050) + ["-c:a", "nellymoser"], "plays": "double", "db": 50},
    "nelly-11025": {"media": "s.flv", "make": tone(11025) + ["-c:a", "nellymoser"], "plays": "double", "db": 50},
    "nelly-16000": {"media": "s.flv", "make": tone(16000) + ["-c:a", "nellymoser"], "plays": "stretch", "db": 50},
    "nelly-8000": {"media": "s.flv", "make": tone(8000) + ["-c:a", "nellymoser"], "plays": "stretch", "db": 50},
    "alaw": {"media": "s.flv", "make": tone(8000) + ["-c:a", "pcm_alaw"], "plays": "stretch", "db": 90},
    "mulaw": {"media": "s.flv", "make": tone(8000) + ["-c:a", "pcm_mulaw"], "plays": "stretch", "db": 90},
    # Speex is decoded by the codec's library with its enhancer, as ffmpeg's
    # decoder does, but the two differ by about 20 dB on a tone; a wrong
    # rate gives less than 1.
    # Speex against the reference decoder's output (the decoder of the
    # codec's own library, with its perceptual enhancer), sample for sample.
    "speex": {"media": "s.flv", "make": tone(16000) + ["-c:a", "libspeex"], "plays": "stretch", "db": 90,
              "decoder": "libspeex"},
    # The same with other rate bits in each audio byte (0xB2, as the
    # microphone writes Speex; 44100 Hz for G.711): the codec's own rate
    # still holds.
    "speex-b2": {"media": "s.flv", "make": tone(16000) + ["-c:a", "libspeex"], "plays": "stretch", "db": 90,
                 "header": 0xB2, "decoder": "libspeex"},
    # Four frames in each packet; a low quality with the voice-activity
    # detector and discontinuous transmission on.
    "speex-fpp4": {"media": "s.flv", "make": tone(16000) + ["-c:a", "libspeex", "-frames_per_packet", "4"],
                   "plays": "stretch", "db": 90, "decoder": "libspeex"},
    "speex-dtx": {"media": "s.flv", "make": tone(16000) + ["-c:a", "libspeex", "-vad", "1", "-dtx", "1",
                                                         "-cbr_quality", "2"], "plays": "stretch", "db": 90,
                  "decoder": "libspeex"},
    "alaw-44": {"media": "s.flv", "make": tone(8000) + ["-c:a", "pcm_alaw"], "plays": "stretch", "db": 90,
                "header": 0x7E},
    # Nellymoser as a SWF timeline's stream sound, in blocks of whole
    # 64-byte packets a frame: the decoder's overlap runs on from block to
    # block.
    "nelly-swf-stream": {"media": "s.flv", "make": tone(44100) + ["-c:a", "nellymoser"], "plays": "double", "db": 50,
                         "stream": True},
    "mp3-44100": {"media": "s.flv", "make": tone(44100) + ["-c:a", "libmp3lame", "-b:a", "128k"], "plays": "ffmpeg",
                  "db": 60},
    # MPEG-2 and 2.5 frames: each sample repeated up to 44100 Hz.
    "mp3-22050": {"media": "s.flv", "make": tone(22050) + ["-c:a", "libmp3lame", "-b:a", "64k"], "plays": "repeat",
                  "rate": 22050, "db": 60},
    "mp3-11025": {"media": "s.flv", "make": tone(11025) + ["-c:a", "libmp3lame", "-b:a", "32k"], "plays": "repeat",
                  "rate": 11025, "db": 60},
    # Loaded as Sounds: junk between the frames (each damaged frame after
    # it still sounds, so the frames after keep their time), and a change
    # of rate (the sound ends there: its length is that of the frames
    # before).
    "mp3-junk": {"media": "junk.mp3", "make": tone(44100, 3) + ["-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"],
                 "plays": "frames"},
    "mp3-rates": {"media": "rates.mp3", "make": tone(44100, 3) + ["-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"],
                  "then": tone(22050, 3) + ["-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0"], "plays": "length"},
    # MP3 of 8000 Hz as FLV's codec 14 (ffmpeg writes none: the frames of
    # an MP3 it made are put in tags here), each frame's samples held over
    # 44100 Hz as the decoder converts rates that are not a doubling.
    "mp3-8000": {"media": "s.flv", "make": tone(8000) + ["-c:a", "libmp3lame", "-b:a", "16k", "-write_xing", "0"],
                 "plays": "hold", "mp3-in-flv": 0xE2, "db": 60},
    "aac": {"media": "s.flv", "make": tone(44100) + ["-c:a", "aac", "-b:a", "128k"], "plays": "ffmpeg", "db": 60},
    # Stereo (joint stereo for MP3; a tone on each side) and AAC at a lower
    # rate.
    "mp3-stereo": {"media": "s.flv", "make": two_tones(44100) + ["-c:a", "libmp3lame", "-b:a", "128k"],
                   "plays": "ffmpeg", "db": 60,
                   "stereo": True},
    "aac-stereo": {"media": "s.flv", "make": two_tones(44100) + ["-c:a", "aac", "-b:a", "128k"], "plays": "ffmpeg",
                   "db": 60, "stereo": True},
    "aac-22050": {"media": "s.flv", "make": tone(22050) + ["-c:a", "aac", "-b:a", "64k"], "plays": "ffmpeg", "db": 60},
}


def flv_tags(path):
    d = open(path, "rb").read()
    p = struct.unpack(">I", d[5:9])[0] + 4
    while p + 11 <= len(d):
        kind, n = d[p], int.from_bytes(d[p + 1:p + 4], "big")
        yield kind, d[p + 11:p + 11 + n]
        p += 11 + n + 4


def mp3_frames(d):
    """The MP3 frames of the bytes (layer 3 of MPEG-1, 2 or 2.5): (sample
    rate, bytes, samples)."""
    rates, kbits = [44100, 48000, 32000], [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    at, out = 0, []
    while at + 4 <= len(d):
        version = (d[at + 1] >> 3) & 3
        if (d[at] == 0xFF and d[at + 1] & 0xE0 == 0xE0 and version != 1 and (d[at + 2] >> 2) & 3 != 3 and
                0 < d[at + 2] >> 4 < 15):
            mpeg1 = d[at + 1] & 8
            rate = rates[(d[at + 2] >> 2) & 3] // (1 if mpeg1 else 2 if version == 2 else 4)
            kb = kbits[d[at + 2] >> 4] if mpeg1 else [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160][d[at + 2] >> 4]
            n = (144 if mpeg1 else 72) * kb * 1000 // rate + ((d[at + 2] >> 1) & 1)
            out.append((rate, d[at:at + n], 1152 if mpeg1 else 576))
            at += n
        else:
            at += 1
    return out


def insert_junk(path):
    """100 bytes of junk after every 20th frame; answers the frames' count."""
    frames = mp3_frames(open(path, "rb").read())
    out, junk = bytearray(), 1
    for i, (_, f, _) in enumerate(frames):
        out += f
        if i % 20 == 19:
            for _ in range(100):
                junk = junk * 1103515245 + 12345 & 0x7FFFFFFF
                out.append((junk >> 16) % 255)
    open(path, "wb").write(out)


def check_frames(mix_path, clean, offset):
    """Each 1152-sample frame of the mix against the clean decode: all but
    the three after each junk block at 60 dB or more."""
    d = open(mix_path, "rb").read()[44:]
    mix = struct.unpack("<%dh" % (len(d) // 2), d)[0::2]
    faults, worst = [], 200
    for f in range(len(clean) // 1152):
        if f >= 20 and f % 20 < 3:
            continue
        a, b = clean[f * 1152:(f + 1) * 1152], mix[f * 1152 + offset:(f + 1) * 1152 + offset]
        e = sum((x - y) * (x - y) for x, y in zip(a, b)) + sum(x * x for x in a[len(b):])
        db = 200 if e == 0 else 10 * math.log10((sum(x * x for x in a) + 1) / e)
        worst = min(worst, db)
        if db < 60:
            faults.append("frame %d at %.1f dB" % (f, db))
    return faults, "least frame SNR %.1f dB away from the junk" % worst


def swf_tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 63, len(body)) + body


def movie_head_and_tags(movie):
    """An uncompressed SWF's file bytes, its header after the file length
    (frame size, rate, count) and its tags up to the first ShowFrame or End."""
    d = open(movie, "rb").read()
    assert d[:3] == b"FWS"
    nbits = d[8] >> 3
    rect = (5 + 4 * nbits + 7) // 8
    head, at, tags = d[8:8 + rect + 4], 8 + rect + 4, []
    while at < len(d):
        code, n = struct.unpack("<H", d[at:at + 2])[0] >> 6, struct.unpack("<H", d[at:at + 2])[0] & 63
        start = at + 2
        if n == 63:
            n = struct.unpack("<I", d[at + 2:at + 6])[0]
            start = at + 6
        if code in (0, 1):
            break
        tags.append(d[at:start + n])
        at = start + n
    return d, head, tags


def timeline_movie(movie, media, out):
    """The compiled movie with a video character of the file's frames on
    its timeline: DefineVideoStream, the character placed as "v", one
    VideoFrame a frame."""
    d, head, tags = movie_head_and_tags(movie)
    frames = [b[1:] for kind, b in flv_tags(media) if kind == 9 and b]
    codec = [b for kind, b in flv_tags(media) if kind == 9 and b][0][0] & 15
    body = b"".join(tags)
    body += swf_tag(60, struct.pack("<HHHHBB", 1, len(frames), W, H, 0, codec))
    body += swf_tag(26, struct.pack("<BHH", 0x22, 1, 1) + b"v\0")
    for i, f in enumerate(frames):
        # Each frame moves the character on to its frame (the ratio).
        if i:
            body += swf_tag(26, struct.pack("<BHH", 0x11, 1, i))
        body += swf_tag(61, struct.pack("<HH", 1, i) + f) + swf_tag(1, b"")
    body += swf_tag(0, b"")
    head = head[:-2] + struct.pack("<H", len(frames))
    out_bytes = b"FWS" + d[3:4] + struct.pack("<I", 8 + len(head) + len(body)) + head + body
    open(out, "wb").write(out_bytes)


def stream_sound_movie(movie, media, out):
    """The compiled movie with the file's sound as its timeline's stream
    sound: SoundStreamHead2, then a SoundStreamBlock a frame holding the
    whole packets due by the frame's end, then half a second of frames."""
    d, head, tags = movie_head_and_tags(movie)
    fps = head[-3]
    audio = [b for kind, b in flv_tags(media) if kind == 8 and b]
    header = audio[0][0]
    # Samples of each (Nellymoser) packet, and the stream's rate.
    rate = 44100 >> (3 - ((header >> 2) & 3))
    per_packet = 256
    per_frame = rate // fps
    flags = ((header >> 2) & 3) << 2 | (header & 3)
    body = b"".join(tags)
    body += swf_tag(45, struct.pack("<BBH", flags, (header & 0xF0) | flags, per_frame))
    sent, frame = 0, 0
    while sent < len(audio):
        frame += 1
        due = min(len(audio), frame * per_frame // per_packet)
        body += swf_tag(19, b"".join(b[1:] for b in audio[sent:due])) + swf_tag(1, b"")
        sent = due
    for _ in range(fps // 2):
        body += swf_tag(1, b"")
        frame += 1
    body += swf_tag(0, b"")
    head = head[:-2] + struct.pack("<H", frame)
    open(out, "wb").write(b"FWS" + d[3:4] + struct.pack("<I", 8 + len(head) + len(body)) + head + body)


def mp3_in_flv(mp3, path, byte):
    """The frames of an MP3 file as FLV audio tags under the audio byte."""
    out = bytearray(b"FLV\x01\x04\x00\x00\x00\x09\x00\x00\x00\x00")
    ms = 0.0
    for rate, frame, samples in mp3_frames(open(mp3, "rb").read()):
        body = bytes([byte]) + frame
        t = int(ms)
        out += bytes([8]) + len(body).to_bytes(3, "big") + (t & 0xFFFFFF).to_bytes(3, "big") + bytes([t >> 24])
        out += b"\x00\x00\x00" + body + (11 + len(body)).to_bytes(4, "big")
        ms += samples * 1000 / rate
    open(path, "wb").write(out)


def hold(samples, rate):
    """The decoder's conversion of a rate that is not a doubling: the
    sample taken last is written while the phase is negative."""
    out, phase, held, i = [], 0, 0, 0
    while True:
        if phase < 0:
            phase += rate
            out.append(held)
            continue
        if i >= len(samples):
            return out
        held = samples[i]
        i += 1
        phase -= 44100


def rewrite_audio_byte(path, byte):
    d = bytearray(open(path, "rb").read())
    p = struct.unpack(">I", d[5:9])[0] + 4
    while p + 11 <= len(d):
        n = int.from_bytes(d[p + 1:p + 4], "big")
        if d[p] == 8 and n:
            d[p + 11] = byte
        p += 11 + n + 4
    open(path, "wb").write(d)


def decode(media, rate, decoder=None, channels=1):
    """ffmpeg's decode of the file's sound as 16-bit mono (or interleaved
    stereo) at its own rate (with the named decoder)."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-nostdin"] + (["-c:a", decoder] if decoder else []) +
                         ["-i", media, "-f", "s16le", "-ac", str(channels), "-ar", str(rate), "-"],
                         capture_output=True, check=True).stdout
    return list(struct.unpack("<%dh" % (len(raw) // 2), raw))


def stretch(samples, out_count):
    """The linear stretch of a packet's samples to out_count: each output
    sample interpolates between its two neighbours; the last is the
    packet's last."""
    count = len(samples)
    out = []
    for k in range(out_count - 1):
        pos = k * count / out_count
        i = min(int(pos), count - 1)
        j = min(i + 1, count - 1)
        out.append(int(round(samples[i] + (samples[j] - samples[i]) * (pos - i))))
    out.append(samples[-1])
    return out


def widen(sides, rate, eight_bit=False):
    """The mixer's widening of a sound at rate to 44100 Hz: each doubling
    puts the mean (toward zero) of two neighbours between them, the first
    frame's neighbour before it being the first frame itself; sides are
    the samples of each side, the result 44100 Hz stereo interleaved."""
    out = []
    for side in sides:
        if eight_bit:
            # Doubled in the sound's own 8-bit unsigned samples.
            side = [(v >> 8) + 128 for v in side]
        for _ in range(round(math.log2(44100 / rate))):
            doubled = []
            prev = side[0] if side else 0
            for v in side:
                doubled += [int((prev + v) / 2), v]
                prev = v
            side = doubled
        out.append([(v - 128) * 256 for v in side] if eight_bit else side)
    if len(out) == 1:
        out.append(out[0])
    return [v for pair in zip(out[0], out[1]) for v in pair]


def reference(case, media, path):
    """The 44100 Hz stereo sound the mix must hold, written to path."""
    audio = [d for kind, d in flv_tags(media) if kind == 8 and d]
    header = audio[0][0]
    codec = header >> 4
    if case["plays"] == "ffmpeg":
        # (The tones are mono: both sides at full level.)
        # (The stereo bit of AAC's audio byte is always set.)
        stereo = case.get("stereo")
        out = decode(media, 44100, channels=2) if stereo else [s for s in decode(media, 44100) for _ in range(2)]
    elif case["plays"] == "double":
        rate = 5512 if (header >> 2) & 3 == 0 else 44100 >> (3 - ((header >> 2) & 3))
        if header & 1:
            both = decode(media, rate, channels=2)
            out = widen([both[0::2], both[1::2]], rate, codec in (0, 3) and not header & 2)
        else:
            out = widen([decode(media, rate)], rate, codec in (0, 3) and not header & 2)
    elif case["plays"] == "hold":
        out = [v for v in hold(decode(media + ".mp3", 8000), 8000) for _ in (0, 1)]
    elif case["plays"] == "repeat":
        rate = case["rate"]
        if header & 1:
            both = decode(media, rate, channels=2)
            out = [v for k in range(0, len(both), 2) for _ in range(44100 // rate) for v in both[k:k + 2]]
        else:
            mono = decode(media, rate)
            out = [s for s in mono for _ in range(44100 // rate) for _ in range(2)]
    else:
        own = 16000 if codec in (4, 11) else 8000
        mono = decode(media, own, case.get("decoder"))
        # What each packet holds at the codec's rate.
        if codec in (4, 5):
            counts = [(len(d) - 1) // 64 * 256 for d in audio]
        elif codec in (7, 8):
            counts = [len(d) - 1 for d in audio]
        else:
            per = len(mono) // len(audio) // 320 * 320
            counts = [per] * len(audio)
        if codec in (7, 8):
            # The G.711 loss concealer holds the last 30 samples back.
            mono = [0] * 30 + mono
        stretched, at = [], 0
        for n in counts:
            part = mono[at:at + n]
            at += n
            if not part:
                break
            stretched += stretch(part, len(part) * 11025 // 8000)
        out = widen([stretched], own * 11025 // 8000)
    open(path, "wb").write(struct.pack("<%dh" % len(out), *out))


def rgb_frames(media):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", media, "-vsync", "passthrough", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    size = W * H * 3
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def psnr(a, b):
    se = sum((x - y) * (x - y) for x, y in zip(a, b))
    return 200.0 if se == 0 else 10 * math.log10(255 * 255 * len(a) / se)


def check_resume(trace, media):
    """The timeline's pictures, frame by frame (a character frame a movie
    frame), after the application went to the background and came back:
    each frame's picture is that frame's until the pause; after it, the
    picture shown before the pause stays until a key frame (every fifth)
    comes, whose picture and those after it show again."""
    frames = rgb_frames(media)
    shown = []
    for line in trace.splitlines():
        if line.startswith("picture "):
            parts = line.split(" ")
            ours = bytes.fromhex(parts[4])
            scores = [psnr(ours, f) for f in frames]
            best = max(range(len(frames)), key=lambda i: scores[i])
            shown.append((int(parts[1]) - 1, best, scores[best]))
    faults = []
    # The frame before which the movie stood still: where a frame number
    # repeats or the shown picture first lags behind its frame.
    lag = [(f, b) for f, b, _ in shown if f != b]
    if not lag:
        return ["no frame after the pause waited for a key frame: %s" % [(f, b) for f, b, _ in shown]], "no wait"
    first = lag[0][0]
    held = lag[0][1]
    key = (first + 4) // 5 * 5
    for f, b, score in shown:
        want = f if f < first or f >= key else held
        if b != want or score < 40:
            faults.append("frame %d shows frame %d (%.1f dB), not %d" % (f, b, score, want))
    return faults, "frames %d to %d hold frame %d until the key frame %d" % (first, key - 1, held, key)


def check_stream_resume(trace, media):
    """A stream's pictures around the background: each new picture is the
    next frame of the file until the pause; the first one after the gap the
    pause made (the stream's clock ran on) is a key frame (every fifth) or
    follows one that came due with it, and so is every later jump."""
    frames = rgb_frames(media)
    shown = []
    for line in trace.splitlines():
        if line.startswith("picture "):
            ours = bytes.fromhex(line.split(" ")[4])
            if set(line.split(" ")[4]) == {"0"}:
                continue
            scores = [psnr(ours, f) for f in frames]
            best = max(range(len(frames)), key=lambda i: scores[i])
            shown.append((best, scores[best]))
    faults = ["frame %d at %.1f dB" % (b, s) for b, s in shown if s < 40]
    order = [b for b, _ in shown]
    gaps = [i for i in range(1, len(order)) if order[i] - order[i - 1] > 1]
    if not gaps:
        return faults + ["no gap after the pause: %s" % order], "no gap"
    for i in gaps:
        if order[i] // 5 * 5 <= order[i - 1]:
            faults.append("after frame %d the stream shows frame %d, not a key frame: %s" % (order[i - 1], order[i], order))
    return faults, "pictures %s" % order


def check_sound_resume(mix_path, seconds, away_ms):
    """The mix of a sound of that length played across a pause of away_ms:
    in 10 ms windows, the sound's whole length sounds, and one silent run
    of about the pause lies inside it."""
    d = open(mix_path, "rb").read()[44:]
    mix = struct.unpack("<%dh" % (len(d) // 2), d)[0::2]
    windows = [max(abs(v) for v in mix[i:i + 441]) >= 50 for i in range(0, len(mix) - 440, 441)]
    on = [i for i, w in enumerate(windows) if w]
    if not on:
        return ["no sound"], "no sound"
    inside = windows[on[0]:on[-1] + 1]
    runs, run = [], 0
    for w in inside:
        if w:
            if run:
                runs.append(run)
            run = 0
        else:
            run += 1
    summary = "%d ms of sound, silences inside it %s ms" % (10 * len(on), [10 * r for r in runs])
    faults = []
    if abs(len(on) - seconds * 100) > 4:
        faults.append("the sound is not whole")
    if len(runs) != 1 or abs(runs[0] * 10 - away_ms) > 120:
        faults.append("the sound did not hold over the pause")
        return faults, summary
    # Back from the pause the stream's sound fades in over its first
    # mixing buffer (1024 frames, from level 0): its first quarter peaks
    # well below its last.
    start = (on[0] + next(i for i, w in enumerate(inside) if not w)) * 441
    while start < len(mix) and mix[start] == 0:
        start += 1
    first = max(abs(v) for v in mix[start:start + 256])
    last = max(abs(v) for v in mix[start + 768:start + 1024])
    summary += ", after it peaks %d then %d" % (first, last)
    if not first < 0.4 * last:
        faults.append("no fade-in after the pause")
    return faults, summary


def check_pictures(trace, media):
    frames = rgb_frames(media)
    shown = []
    for line in trace.splitlines():
        if not line.startswith("picture "):
            continue
        hexes = line.split(" ")[4]
        if set(hexes) == {"0"}:
            continue  # nothing shown yet
        ours = bytes.fromhex(hexes)
        scores = [psnr(ours, f) for f in frames]
        best = max(range(len(frames)), key=lambda i: scores[i])
        shown.append((best, scores[best]))
    faults = []
    order = [i for i, _ in shown]
    if order != sorted(set(order)):
        faults.append("pictures out of order or repeated: %s" % order)
    # A frame the same as the one before it (a coarse quantiser skips every
    # macroblock) shows no new picture: it is shown with that one.
    repeats = {i for i in range(1, len(frames)) if frames[i] == frames[i - 1]}
    missing = sorted(set(range(len(frames))) - set(order) - repeats)
    if missing:
        faults.append("frames never shown: %s" % missing)
    low = [(i, round(s, 1)) for i, s in shown if s < 40]
    if low:
        faults.append("pictures below 40 dB: %s" % low)
    least = min((s for _, s in shown), default=0)
    return faults, "%d of %d frames shown, least PSNR %.1f dB" % (len(set(order) | repeats), len(frames), least)


def main():
    global W, H
    qel, movie, checker, outdir = sys.argv[1:5]
    failed = False
    for name in sys.argv[5:]:
        case = CASES[name]
        W, H = case.get("size", (64, 48))
        work = os.path.join(outdir, name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        media = os.path.join(work, case["media"])
        clean = media + ".clean.mp3"
        if "mp3-in-flv" not in case:
            ffmpeg(*case["make"], clean if media.endswith(".mp3") else media)
        if "then" in case:
            ffmpeg(*case["then"], media + ".then.mp3")
            open(media, "wb").write(open(clean, "rb").read() + open(media + ".then.mp3", "rb").read())
        elif media.endswith(".mp3"):
            shutil.copy(clean, media)
        elif "mp3-in-flv" in case:
            ffmpeg(*case["make"], media + ".mp3")
            mp3_in_flv(media + ".mp3", media, case["mp3-in-flv"])
        if case.get("plays") == "frames":
            insert_junk(media)
        if "header" in case:
            rewrite_audio_byte(media, case["header"])
        if case.get("stream"):
            stream_sound_movie(os.path.join(os.path.dirname(movie), "TimelineVideo.swf"), media,
                               os.path.join(work, "PlayMedia.swf"))
        elif case.get("timeline"):
            timeline_movie(os.path.join(os.path.dirname(movie), "TimelineVideo.swf"), media,
                           os.path.join(work, "PlayMedia.swf"))
        else:
            shutil.copy(movie, os.path.join(work, "PlayMedia.swf"))
        with open(os.path.join(work, "media.txt"), "w") as f:
            f.write("%s\n%d\n%d\n" % (case["media"], W if case.get("video") else 0, H if case.get("video") else 0))
        wav = os.path.join(work, "mix.wav")
        extra = []
        if case.get("resume"):
            with open(os.path.join(work, "input.txt"), "w") as f:
                f.write("%d lifecycle background\n%d lifecycle foreground\n" % case.get("away", (290, 800)))
            extra = ["--input", os.path.join(work, "input.txt")]
        run = subprocess.run([qel, "--trace"] + extra + [ "--seconds", "20", "--end-on-trace", "done", "--audio", "wav:" + wav,
                              os.path.join(work, "PlayMedia.swf")], capture_output=True, text=True, timeout=120)
        faults = []
        if "status NetStream.Play.Stop" not in run.stdout or "done" not in run.stdout:
            faults.append("the play did not end: %s" % run.stdout[-400:])
        if case.get("none"):
            pictures = [l.split(" ")[4] for l in run.stdout.splitlines() if l.startswith("picture ")]
            summary = "%d pictures, all empty" % len(pictures)
            if not pictures or any(set(p) != {"0"} for p in pictures):
                faults.append("a picture was shown")
        elif case.get("resume") and not case.get("video"):
            away = case["away"]
            more, summary = check_sound_resume(wav, 2, away[1] - away[0])
            faults += more
        elif case.get("resume") and not case.get("timeline"):
            more, summary = check_stream_resume(run.stdout, media)
            faults += more
        elif case.get("resume"):
            more, summary = check_resume(run.stdout, media)
            faults += more
        elif case.get("video"):
            more, summary = check_pictures(run.stdout, media)
            faults += more
        elif case["plays"] == "length":
            # The frames at the first frame's rate, at 44.1 samples a ms.
            frames = mp3_frames(open(media, "rb").read())
            first = [n for rate, _, n in frames if rate == frames[0][0]]
            want = sum(first) * 44100 / frames[0][0] / 44.1
            got = [float(l.split()[1]) for l in run.stdout.splitlines() if l.startswith("length ")]
            summary = "length %s ms, the frames before the change of rate %.3f ms" % (got, want)
            if not got or abs(got[0] - want) > 0.01:
                faults.append("wrong length")
        elif case["plays"] == "frames":
            ref = os.path.join(work, "clean.raw")
            clean_mono = decode(clean, 44100)
            open(ref, "wb").write(struct.pack("<%dh" % (2 * len(clean_mono)), *[v for v in clean_mono for _ in (0, 1)]))
            check = subprocess.run([checker, wav, ref, "0"], capture_output=True, text=True)
            offset = int(check.stdout.split("offset ")[1].split()[0]) if "offset " in check.stdout else 0
            more, summary = check_frames(wav, clean_mono, offset)
            faults += more
        else:
            ref = os.path.join(work, "reference.raw")
            reference(case, media, ref)
            # A stream's first mixing buffer fades in (a timeline's stream
            # sound, and a NetStream's: everything but an MP3 file played
            # as a Sound): its sound is counted after it.
            fades = case.get("stream") or not case["media"].endswith(".mp3")
            check = subprocess.run([checker, wav, ref, str(case["db"])] + (["4096"] if fades else []),
                                   capture_output=True, text=True)
            summary = check.stdout.strip()
            if check.returncode != 0:
                faults.append("below %d dB" % case["db"])
        print("%-18s %s" % (name, summary))
        for f in faults:
            print("  FAULT " + f)
        failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
