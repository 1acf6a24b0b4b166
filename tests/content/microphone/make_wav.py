#!/usr/bin/env python3
"""Writes the microphone tests' WAV files: a 44.1 kHz mono 16-bit mix of
tones below 3 kHz (so that resampling down to 8 kHz keeps all of it), or
with `wide` one with tones at 5 and 9 kHz besides, which a resampler must
filter out rather than fold back below 4 kHz."""
import math, struct, sys, wave
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from tool_usage import check_arguments  # noqa: E402


def tones(path, seconds=1.5, rate=44100, wide=False):
    frames = bytearray()
    for i in range(int(seconds * rate)):
        t = i / rate
        v = 0.30 * math.sin(2 * math.pi * 330 * t) + 0.20 * math.sin(2 * math.pi * 1250 * t + 0.5) \
            + 0.10 * math.sin(2 * math.pi * 2400 * t + 1.0)
        if wide:
            v = 0.6 * v + 0.15 * math.sin(2 * math.pi * 5000 * t) + 0.15 * math.sin(2 * math.pi * 9000 * t + 2.0)
        # A rising envelope, so that misplaced samples cannot line up by chance.
        v *= 0.5 + 0.5 * t / seconds
        frames += struct.pack('<h', int(round(v * 32767)))
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))

if __name__ == '__main__':
    check_arguments("make_wav.py OUT.wav [wide]", 2 <= len(sys.argv) <= 3)
    tones(sys.argv[1], wide=len(sys.argv) > 2 and sys.argv[2] == 'wide')
