#!/usr/bin/env python3
"""Reads the mix AppG711Pair wrote (--audio wav:): three seconds of a 440 Hz
A-law tone and, a second after it began, three of mu-law, each from its own
stream (the faults of AppG711Jitter's in both). The two play side by side:
the mix is one sound of about four seconds, without a gap (one after the
other would last six). Their phases meet as the connections came, so where
both play the tones may add or cancel: only the span is checked."""
import struct, sys, wave

path = sys.argv[1]
with wave.open(path) as w:
    rate, channels = w.getframerate(), w.getnchannels()
    data = w.readframes(w.getnframes())
left = struct.unpack('<%dh' % (len(data) // 2), data)[::channels]
stretches, start, run = [], None, 0
for i, x in enumerate(left):
    if abs(x) > 2:
        if start is None:
            start = i
        run = 0
    elif start is not None:
        run += 1
        if run >= rate // 100:
            stretches.append((start, i - run + 1))
            start, run = None, 0
if start is not None:
    stretches.append((start, len(left) - run))
ms = [(a * 1000 // rate, (b - a) * 1000 // rate) for a, b in stretches]
print('stretches (start, length ms):', ms)
sys.exit(0 if len(ms) == 1 and 3800 <= ms[0][1] <= 4300 else 1)
