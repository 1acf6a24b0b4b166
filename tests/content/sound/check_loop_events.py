"""Event sounds beside an MP3 stream that runs to its timeline's last frame,
through the WAV sink.

    check_loop_events.py qel LoopEvents.swf StreamStartSound2.swf scratch-dir [device]

The stream's movie (written here: ffmpeg's MP3 in whole MP3 frames, up to
the last frame, no frame after it) starts an event sound in its first frame:
PCM whose left side is 0 and right side 8000, so right minus left in the
mix is that sound alone and counts its instances. LoopEvents.swf loads it
and stops it on its last frame, sends it back to its first from there, or
lets it loop. The stream's feed runs ahead of the timeline into the next
pass; the sounds of that pass start only when the timeline begins it: one
instance for the stopped movie, one a pass for the other two.

StreamStartSound2.swf gets the same event sound as the class StreamBeep and
a stream, and its fourth frame starts the sound by StartSound (tag 15) or by
StartSound2 (tag 89, the class name): both are heard once while the stream
plays. With "device" the StartSound2 movie alone also plays through SDL's
disk driver on the real clock, where the host's audio helper mixes (and so
feeds the stream) while the player waits: the device gives the sink's PCM.
"""
import array
import os
import shutil
import struct
import subprocess
import sys
import wave

qel, parent, script_movie, scratch = sys.argv[1:5]
device_run = sys.argv[5:6] == ["device"]
os.makedirs(scratch, exist_ok=True)
FPS, RATE = 24, 22050
BEEP_FRAMES = 2000


def tag(code, body):
    if len(body) < 63 and code not in (14, 19):
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


def mp3_frames(data):
    out, i = [], 0
    br2 = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]
    while i + 4 <= len(data):
        if data[i] != 0xFF or (data[i + 1] & 0xE0) != 0xE0:
            i += 1
            continue
        b2 = data[i + 2]
        length = 72 * br2[b2 >> 4] * 1000 // RATE + ((b2 >> 1) & 1)
        out.append(data[i:i + length])
        i += length
    return out


def beep():
    pcm = struct.pack("<hh", 0, 8000) * BEEP_FRAMES
    return tag(14, struct.pack("<HBI", 1, (3 << 4) | (3 << 2) | 2 | 1, BEEP_FRAMES) + pcm)


def stream_frames(mp3, extra):
    """Per timeline frame the stream blocks (whole MP3 frames of 576 samples
    up to the frame's end), then `extra` frames without one."""
    frames, per_frame = mp3_frames(mp3), RATE // FPS
    fmt = (2 << 4) | (2 << 2) | 2
    head = tag(45, bytes([fmt & 0x0F, fmt]) + struct.pack("<Hh", per_frame, 0))
    blocks, i, placed = [], 0, 0
    while i < len(frames):
        block = []
        while i < len(frames) and placed < (len(blocks) + 1) * per_frame:
            block.append(frames[i])
            placed += 576
            i += 1
        blocks.append(tag(19, struct.pack("<Hh", len(block) * 576, 0) + b"".join(block)))
    return head, blocks + [b""] * extra


def swf(version, rect, tags, frames):
    body = rect + struct.pack("<HH", FPS << 8, frames) + b"".join(tags)
    return b"FWS" + bytes([version]) + struct.pack("<I", len(body) + 8) + body


def bursts(path):
    w = wave.open(path)
    mix = array.array("h", w.readframes(w.getnframes()))
    diff = [mix[2 * k + 1] - mix[2 * k] for k in range(len(mix) // 2)]
    found, k = [], 0
    while k < len(diff):
        if diff[k] > 4000:
            j = k
            while j < len(diff) and diff[j] > 4000:
                j += 1
            found.append((k, j - k))
            k = j
        else:
            k += 1
    return found


mp3_path = os.path.join(scratch, "stream.mp3")
subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                f"aevalsrc=0.4*sin(2*PI*300*t):d=1.3:s={RATE}", "-c:a", "libmp3lame", "-b:a", "64k", "-ac", "1",
                "-write_xing", "0", "-id3v2_version", "0", mp3_path], check=True, stdin=subprocess.DEVNULL)
mp3 = open(mp3_path, "rb").read()
# A 550 x 400 stage: a 15-bit rectangle.
bits = "01111" + format(0, "015b") + format(11000, "015b") + format(0, "015b") + format(8000, "015b")
bits += "0" * ((8 - len(bits) % 8) % 8)
rect = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
failed = False

# The loaded stream movie, its three parents' modes.
head, blocks = stream_frames(mp3, 0)
tags = [tag(69, struct.pack("<I", 8)), tag(9, b"\xff\xff\xff"), beep(), head]
for n, block in enumerate(blocks):
    if n == 0:
        tags.append(tag(15, struct.pack("<HB", 1, 0)))
    tags += [block, tag(1, b"")]
tags.append(tag(0, b""))
open(os.path.join(scratch, "kid.swf"), "wb").write(swf(10, rect, tags, len(blocks)))
shutil.copy(parent, os.path.join(scratch, "LoopEvents.swf"))
pass_frames = len(blocks) * (RATE // FPS) * 44100 // RATE
for mode, frames in () if device_run else (("stop", 110), ("goto", 110), ("loop", 110)):
    open(os.path.join(scratch, "mode.txt"), "w").write(mode)
    wav = os.path.join(scratch, f"{mode}.wav")
    subprocess.run([qel, "--frames", str(frames), "--audio", "wav:" + wav, os.path.join(scratch, "LoopEvents.swf")],
                   check=True, stdout=subprocess.DEVNULL)
    found = bursts(wav)
    starts = [b[0] for b in found]
    whole = all(b[1] == BEEP_FRAMES for b in found)
    if mode == "stop":
        ok = len(found) == 1 and whole
    else:
        # One a pass: the passes last about pass_frames each.
        gaps = [b - a for a, b in zip(starts, starts[1:])]
        ok = len(found) >= 3 and whole and all(abs(g - pass_frames) < pass_frames // 8 for g in gaps)
    failed |= not ok
    print(f"{mode}: event sound at {starts}{'' if ok else '  FAILED'}")

# StartSound and StartSound2 beside a stream.
data = open(script_movie, "rb").read()
assert data[:3] == b"FWS"
rect_len = (5 + 4 * (data[8] >> 3) + 7) // 8
pos, script_tags = 8 + rect_len + 4, {}
while pos < len(data):
    word = struct.unpack("<H", data[pos:pos + 2])[0]
    code, length, h = word >> 6, word & 63, 2
    if length == 63:
        length, h = struct.unpack("<I", data[pos + 2:pos + 6])[0], 6
    script_tags.setdefault(code, data[pos:pos + h + length])
    pos += h + length
head, blocks = stream_frames(mp3, 6)
symbols = tag(76, struct.pack("<H", 2) + b"\x00\x00StreamStartSound2\x00" + b"\x01\x00StreamBeep\x00")
starts = ((15, tag(15, struct.pack("<HB", 1, 0))), (89, tag(89, b"StreamBeep\x00\x00")))
for code, start in starts[1:] if device_run else starts:
    tags = [script_tags[69], tag(9, b"\xff\xff\xff"), beep(), script_tags[82], symbols, head]
    for n, block in enumerate(blocks):
        if n == 3:
            tags.append(start)
        tags += [block, tag(1, b"")]
    tags.append(tag(0, b""))
    movie, wav = os.path.join(scratch, f"start{code}.swf"), os.path.join(scratch, f"start{code}.wav")
    open(movie, "wb").write(swf(data[3], data[8:8 + rect_len], tags, len(blocks)))
    subprocess.run([qel, "--frames", "30", "--audio", "wav:" + wav, movie], check=True, stdout=subprocess.DEVNULL)
    found = bursts(wav)
    ok = len(found) == 1 and found[0][1] == BEEP_FRAMES
    failed |= not ok
    print(f"tag {code} beside the stream: event sound at {[b[0] for b in found]}{'' if ok else '  FAILED'}")
    if not device_run:
        continue
    # On the real clock through SDL's disk driver the host's audio helper
    # mixes while the player waits, and the stream's feed it calls looks the
    # sound's class up: the device plays the sink's PCM, the sound included.
    # The real clock can be starved by a loaded machine (the queue runs dry
    # and the device plays silence inside the sound): up to three runs.
    for attempt in range(3):
        raw = os.path.join(scratch, "start89.device.raw")
        if os.path.exists(raw):
            os.remove(raw)
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw, SDL_VIDEODRIVER="offscreen")
        subprocess.run([qel, "--window", "--clock", "real", "--frames", "30", "--log-dir",
                        os.path.join(scratch, "start89.device.logs"), movie],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        data = open(raw, "rb").read()
        device = array.array("h", data[:len(data) // 4 * 4])
        w = wave.open(wav)
        sink = array.array("h", w.readframes(w.getnframes()))
        heard = lambda pcm: next((k for k in range(0, len(pcm), 2) if pcm[k] or pcm[k + 1]), len(pcm))
        d, s = heard(device), heard(sink)
        # The device plays on after the sink's last frame (the real clock's
        # last tick): the sink's sound must come first, frame for frame.
        same = len(sink) > s and device[d:d + len(sink) - s] == sink[s:]
        if same:
            break
        print(f"tag 89 on the device, run {attempt + 1}: differs from the sink")
    ok = same and len(found) == 1
    failed |= not ok
    print(f"tag 89 on the device: {'the sink' + chr(39) + 's PCM' if same else 'differs from the sink'}{'' if ok else '  FAILED'}")
sys.exit(1 if failed else 0)
