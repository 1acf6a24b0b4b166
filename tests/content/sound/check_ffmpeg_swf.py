"""Plays a SWF that ffmpeg wrote (video and an MP3 stream sound) and checks
its mix against ffmpeg's decode of the same stream.

    check_ffmpeg_swf.py qel movie.swf mix.wav RATE FRAMES

ffmpeg's muxer cuts the MP3 into blocks of whole MP3 frames, so at 11025 Hz
(576 samples an MP3 frame, 441 a movie frame at 25 fps) some movie frames
carry no block: their sound is in the blocks around them. The mix must hold
ffmpeg's decode from its first sample on, each sample of the stream's rate
as the 44.1 kHz frame that copies it (the last of the 44100 / RATE frames
it becomes), within 60 dB, over the frames played (less the last MP3 frame,
which the decoder holds until the next one).
"""
import array
import math
import subprocess
import sys
import wave

qel, movie, wav, rate, frames = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
subprocess.run([qel, "--frames", str(frames), "--audio", "wav:" + wav, movie], check=True, stdout=subprocess.DEVNULL)
decoded = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", movie, "-map", "0:a", "-f", "s16le", "-"],
                         check=True, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL).stdout
ref = array.array("h")
ref.frombytes(decoded)
w = wave.open(wav)
mix = array.array("h", w.readframes(w.getnframes()))
# The first frame's stream, heard after the output's silence at open (a
# buffer of 1024 frames, then 32).
OPEN = 1056
if any(mix[:OPEN * 2]):
    sys.exit(f"sound within the {OPEN} frames of silence at open")
mix = mix[OPEN * 2:]
step = 44100 // rate
count = min(len(ref), len(mix) // 2 // step) - 576
signal = noise = 0.0
for k in range(count):
    got = mix[2 * (step * k + step - 1)]
    signal += float(ref[k]) ** 2
    noise += float(ref[k] - got) ** 2
snr = 10 * math.log10(signal / noise) if noise else math.inf
print(f"{count} samples at {rate} Hz, SNR {snr:.1f} dB")
sys.exit(0 if snr >= 60 else 1)
