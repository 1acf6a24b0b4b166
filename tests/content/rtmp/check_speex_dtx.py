#!/usr/bin/env python3
"""Reads the mix AppSpeexDtx wrote (--audio wav:): a 440 Hz Speex tone from
0.4 s to 1 s of each of three seconds, with the smallest frames of silence
suppression between. Talk spurts are the stretches whose 10 ms windows are
loud; a quiet frame that decodes to nothing makes the output lose its
place, and the spurts after it come broken or late. After the first spurt
(while the jitter buffer sets its delay) each spurt must be one unbroken
stretch of 0.55 to 0.65 s, a second after the one before."""
import math, struct, sys, wave

path = sys.argv[1]
with wave.open(path) as w:
    rate, channels = w.getframerate(), w.getnchannels()
    data = w.readframes(w.getnframes())
left = struct.unpack('<%dh' % (len(data) // 2), data)[::channels]
win = rate // 100
loud = [math.sqrt(sum(x * x for x in left[i:i + win]) / win) > 1000 for i in range(0, len(left) - win, win)]
spurts, start = [], None
for k, on in enumerate(loud + [False]):
    if on and start is None:
        start = k
    elif not on and start is not None:
        spurts.append((start / 100, (k - start) / 100))
        start = None
print('talk spurts (start s, length s):', spurts)
# The spurts that start later than the first one's fragments could.
later = [s for s in spurts if s[0] > spurts[0][0] + 0.7] if spurts else []
if (len(later) != 2 or not all(0.55 <= s[1] <= 0.65 for s in later)
        or abs(later[1][0] - later[0][0] - 1) > 0.05):
    sys.exit('the talk spurts after the first are not whole, a second apart')
