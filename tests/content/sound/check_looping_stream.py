"""A looping timeline whose MP3 stream blocks run to its last frame, right
before the End tag, played twice through the WAV sink and checked against
ffmpeg's decode of the same MP3, at 11025, 22050 and 44100 Hz, and once
with frames of silence after the blocks.

    check_looping_stream.py qel scratch-dir

Each movie is written here: a SoundStreamHead2 of (rate / 24) samples a
frame, and in every frame the whole MP3 frames that bring the stream up to
that frame's end (as muxers cut them), no frame after the last block. The
decoder holds the last MP3 frame of a pass until the next frame's start
comes; a loop that goes on must still give it out, and the second pass must
follow the first with no gap, no overlap and nothing lost: the mix holds
the decode twice, end to end, each pass at lag 0 within 60 dB (the second
starts from the decoder state the first left, which the first MP3 frame's
near-silence hides). Then a stream with frames without a block of one and
of three frames in the middle, at 22050 and 44100 Hz, played once: every
piece between the gaps is the decode at lag 0 within 90 dB.
"""
import array
import math
import os
import struct
import subprocess
import sys
import wave

qel, scratch = sys.argv[1], sys.argv[2]
os.makedirs(scratch, exist_ok=True)
OPEN = 1056
FPS = 24


def tag(code, body):
    if len(body) < 63 and code != 19:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


def swf(tags, frames):
    # A 550 x 400 stage: a 15-bit rectangle.
    bits = "01111" + format(0, "015b") + format(11000, "015b") + format(0, "015b") + format(8000, "015b")
    bits += "0" * ((8 - len(bits) % 8) % 8)
    rect = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    body = rect + struct.pack("<HH", FPS << 8, frames) + b"".join(tags)
    return b"FWS" + bytes([8]) + struct.pack("<I", len(body) + 8) + body


def mp3_frames(data):
    """The MP3 frames of a file without an ID3 tag or Xing header."""
    out, i = [], 0
    br1 = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    br2 = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]
    while i + 4 <= len(data):
        b1, b2 = data[i + 1], data[i + 2]
        if data[i] != 0xFF or (b1 & 0xE0) != 0xE0:
            i += 1
            continue
        mpeg1, mpeg25 = b1 & 8, not (b1 & 0x10)
        rate = [44100, 48000, 32000][(b2 >> 2) & 3] // (1 if mpeg1 else 4 if mpeg25 else 2)
        length = (144 if mpeg1 else 72) * (br1 if mpeg1 else br2)[b2 >> 4] * 1000 // rate + ((b2 >> 1) & 1)
        out.append((data[i:i + length], 1152 if mpeg1 else 576))
        i += length
    return out


def movie(mp3, rate, empty=0, gaps=None):
    frames = mp3_frames(mp3)
    gaps = gaps or {}
    per_frame = rate // FPS
    code = {11025: 1, 22050: 2, 44100: 3}[rate]
    fmt = (2 << 4) | (code << 2) | 2  # MP3, 16-bit, mono
    tags = [tag(9, b"\xff\xff\xff"), tag(45, bytes([fmt & 0x0F, fmt]) + struct.pack("<Hh", per_frame, 0))]
    i = placed = count = 0
    while i < len(frames):
        block = []
        while i < len(frames) and placed < (count + 1) * per_frame:
            block.append(frames[i][0])
            placed += frames[i][1]
            i += 1
        if block:
            tags.append(tag(19, struct.pack("<Hh", len(block) * frames[0][1], 0) + b"".join(block)))
        tags.append(tag(1, b""))
        count += 1
        # Frames without a block after this one's (the MP3 frames after
        # them come in the next frame with a block).
        for _ in range(gaps.get(count, 0)):
            tags.append(tag(1, b""))
            count += 1
            placed += per_frame
    for _ in range(empty):
        tags.append(tag(1, b""))
        count += 1
    tags.append(tag(0, b""))
    return swf(tags, count), count


def best_lag(ref, own, base, span=1200):
    # Over 3000 samples from the middle of the pass.
    best = (0, -math.inf)
    middle = len(ref) // 2 - 1500
    for lag in range(-span, span + 1):
        s = n = 0.0
        for k in range(middle, middle + 3000, 3):
            j = base + k + lag
            v = own[j] if 0 <= j < len(own) else 0
            s += ref[k] ** 2
            n += (ref[k] - v) ** 2
        snr = 10 * math.log10(s / n) if n else math.inf
        if snr > best[1]:
            best = (lag, snr)
    return best[0]


def snr_at(ref, own, base):
    s = n = 0.0
    for k in range(len(ref)):
        j = base + k
        v = own[j] if 0 <= j < len(own) else 0
        s += float(ref[k]) ** 2
        n += float(ref[k] - v) ** 2
    return 10 * math.log10(s / n) if n else math.inf


failed = False
# Blocks to the last frame, and blocks that end four frames before it: the
# next pass's blocks follow the frames of silence, and each pass, the
# later ones too, gives out its last MP3 frame.
for rate, seconds, empty in ((11025, 1.3, 0), (22050, 1.0, 0), (44100, 1.0, 0), (22050, 1.0, 4)):
    mp3_path = os.path.join(scratch, f"loop{rate}.mp3")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"aevalsrc=0.4*sin(2*PI*300*t)+0.2*sin(2*PI*1500*t*t):d={seconds}:s={rate}",
                    "-c:a", "libmp3lame", "-b:a", "64k", "-ac", "1", "-write_xing", "0", "-id3v2_version", "0",
                    mp3_path], check=True, stdin=subprocess.DEVNULL)
    mp3 = open(mp3_path, "rb").read()
    data, frames = movie(mp3, rate, empty)
    name = f"loop{rate}-{empty}"
    swf_path, wav_path = os.path.join(scratch, name + ".swf"), os.path.join(scratch, name + ".wav")
    open(swf_path, "wb").write(data)
    subprocess.run([qel, "--frames", str(3 * frames + 12), "--audio", "wav:" + wav_path, swf_path], check=True,
                   stdout=subprocess.DEVNULL)
    decoded = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", mp3_path, "-f", "s16le", "-ac",
                              "1", "-"], check=True, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL).stdout
    ref = array.array("h")
    ref.frombytes(decoded)
    w = wave.open(wav_path)
    mix = array.array("h", w.readframes(w.getnframes()))
    # The first frame's stream, heard after the output's silence at open.
    if any(mix[:OPEN * 2]):
        sys.exit(f"sound within the {OPEN} frames of silence at open")
    mix = mix[OPEN * 2:]
    step = 44100 // rate
    # Each sample of the stream's rate is the last of the 44.1 kHz frames
    # it becomes.
    own = [mix[2 * (step * k + step - 1)] for k in range(len(mix) // 2 // step)]
    # End to end the passes follow at the decode's length; with frames of
    # silence after the blocks, at about the timeline's.
    base = 0
    for n in range(3):
        lag = best_lag(ref, own, base)
        snr = snr_at(ref, own, base + lag)
        ok = (lag == 0 or empty > 0) and snr >= 60
        failed |= not ok
        print(f"{rate} Hz, {empty} empty frames, pass {n + 1}: lag {lag}, SNR {snr:.1f} dB{'' if ok else '  FAILED'}")
        base += lag + (len(ref) if empty == 0 else frames * (rate // FPS))

# Frames without a block in the middle: the blocks after a gap go on with
# the MP3 frames where the ones before it stopped (the decoder keeps its bit
# reservoir across the gap), so every piece between the gaps is the decode
# at lag 0, nothing played twice and nothing lost, and each gap is its
# frames of silence.
for rate in (22050, 44100):
    per_frame = rate // FPS
    mp3_path = os.path.join(scratch, f"gaps{rate}.mp3")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"aevalsrc=0.4*sin(2*PI*(200+300*t)*t):d=1.3:s={rate}", "-c:a", "libmp3lame", "-b:a", "64k", "-ac",
                    "1", "-write_xing", "0", "-id3v2_version", "0", mp3_path], check=True, stdin=subprocess.DEVNULL)
    gaps = {8: 1, 20: 3}
    data, frames = movie(open(mp3_path, "rb").read(), rate, 0, gaps)
    swf_path, wav_path = os.path.join(scratch, f"gaps{rate}.swf"), os.path.join(scratch, f"gaps{rate}.wav")
    open(swf_path, "wb").write(data)
    subprocess.run([qel, "--frames", str(frames + 4), "--audio", "wav:" + wav_path, swf_path], check=True,
                   stdout=subprocess.DEVNULL)
    ref = array.array("h")
    ref.frombytes(subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", mp3_path, "-f", "s16le", "-ac",
                                  "1", "-"], check=True, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL).stdout)
    w = wave.open(wav_path)
    mix = array.array("h", w.readframes(w.getnframes()))
    # The first frame's stream, heard after the output's silence at open.
    if any(mix[:OPEN * 2]):
        sys.exit(f"sound within the {OPEN} frames of silence at open")
    mix = mix[OPEN * 2:]
    step = 44100 // rate
    own = [mix[2 * (step * k + step - 1)] for k in range(len(mix) // 2 // step)]
    # The decode's samples the blocks carry up to each gap.
    frames_of = mp3_frames(open(mp3_path, "rb").read())
    cuts, placed, count, i = [0], 0, 0, 0
    while i < len(frames_of):
        while i < len(frames_of) and placed < (count + 1) * per_frame:
            placed += frames_of[i][1]
            i += 1
        count += 1
        if count in gaps:
            cuts.append(sum(f[1] for f in frames_of[:i]))
            placed += gaps[count] * per_frame
            count += gaps[count]
    cuts.append(len(ref))
    shift = 0
    for n in range(len(cuts) - 1):
        # The stream's first quarter second fades in.
        skip = 0 if n else 11025 // step
        piece = ref[cuts[n] + skip:cuts[n + 1]]
        base = cuts[n] + skip + shift
        lag = max(range(-600, 601), key=lambda g: -sum(
            (piece[k] - (own[base + g + k] if 0 <= base + g + k < len(own) else 0)) ** 2 for k in range(0, len(piece), 7)))
        snr = snr_at(piece, own, base)
        ok = lag == 0 and snr >= 90
        failed |= not ok
        print(f"{rate} Hz with gaps, piece {n + 1} (decode {cuts[n] + skip}..{cuts[n + 1]}, at {base}): lag {lag}, "
              f"SNR {snr:.1f} dB{'' if ok else '  FAILED'}")
        if n + 1 < len(cuts) - 1:
            shift += list(gaps.values())[n] * per_frame
sys.exit(1 if failed else 0)
