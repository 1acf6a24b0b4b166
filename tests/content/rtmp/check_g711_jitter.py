#!/usr/bin/env python3
"""Reads the mix AppG711Jitter wrote (--audio wav:): three seconds of a
440 Hz A-law tone and, four seconds later, three of mu-law, each in 20 ms
messages at their pace with one lost, two swapped, one sent twice and one
50 ms late. The jitter buffer puts the swapped ones back in order, plays
the twice-sent one once and conceals the lost block (one, far below the
five in a row it conceals); so each sound is one stretch of about three
seconds, and a few concealed blocks after the last: a duplicate played
lengthens it, a dropped block splits it, and the jitter buffer's delay
shrunk inside the sound cuts what it skips (less than three seconds)."""
import struct, sys, wave

path = sys.argv[1]
with wave.open(path) as w:
    rate, channels = w.getframerate(), w.getnchannels()
    data = w.readframes(w.getnframes())
left = struct.unpack('<%dh' % (len(data) // 2), data)[::channels]
# Stretches of sound, split at 10 ms or more of silence.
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
ok = len(ms) == 2 and all(2995 <= length <= 3060 for _, length in ms)
sys.exit(0 if ok else 1)
