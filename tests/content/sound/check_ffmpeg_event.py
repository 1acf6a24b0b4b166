"""Checks an FfmpegEvents mix against ffmpeg's decode of the sound's file.

    check_ffmpeg_event.py KIND mix.wav source

The sound starts on the first frame, so it lies at the start of the mix,
after the silence the output plays at open (a buffer of 1024 frames, then
32); after it the mix is silent. PCM (16-bit and 8-bit) and ADPCM must equal
ffmpeg's decode sample for sample; Nellymoser must come within 40 dB of
it and MP3 within 60 dB (other decoders round otherwise), each over the
whole length of ffmpeg's decode. Mono sounds are heard on both sides.
"""
import array
import math
import subprocess
import sys
import wave

kind, wav, source = sys.argv[1:4]
inputs = {"Pcm16": ["-f", "s16le", "-ar", "44100", "-ac", "2"], "Pcm8": ["-f", "u8", "-ar", "44100", "-ac", "1"]}
mono = kind in ("Pcm8", "Nellymoser")
decoded = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error"] + inputs.get(kind, []) + ["-i", source] +
                         (["-af", "pan=stereo|c0=c0|c1=c0"] if mono else []) + ["-f", "s16le", "-ar", "44100", "-"],
                         check=True, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL).stdout
ref = array.array("h")
ref.frombytes(decoded)
w = wave.open(wav)
mix = array.array("h", w.readframes(w.getnframes()))
OPEN = 1056
if any(mix[:OPEN * 2]):
    sys.exit(f"sound within the {OPEN} frames of silence at open")
mix = mix[OPEN * 2:]
if len(mix) < len(ref):
    sys.exit(f"the mix holds {len(mix) // 2} frames, the sound {len(ref) // 2}")
signal = sum(float(v) * v for v in ref)
noise = sum(float(ref[i] - mix[i]) ** 2 for i in range(len(ref)))
differing = sum(1 for i in range(len(ref)) if ref[i] != mix[i])
after = next((i // 2 for i in range(len(ref), len(mix)) if mix[i]), None)
snr = 10 * math.log10(signal / noise) if noise else math.inf
need = {"Nellymoser": 40, "Mp3": 60}.get(kind)
print(f"{kind}: {len(ref) // 2} frames, {differing} samples differ, SNR {snr:.1f} dB")
failed = False
if need is None and differing:
    first = next(i for i in range(len(ref)) if ref[i] != mix[i])
    print(f"frame {first // 2} side {first % 2}: {mix[first]}, ffmpeg {ref[first]}")
    failed = True
if need is not None and snr < need:
    print(f"below {need} dB")
    failed = True
if after is not None:
    print(f"sound after the end, at frame {after}")
    failed = True
sys.exit(1 if failed else 0)
