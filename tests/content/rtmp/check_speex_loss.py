#!/usr/bin/env python3
"""Reads the mix AppSpeexLoss wrote (--audio wav:): three seconds of a 440 Hz
Speex tone, sent at once, with three blocks of 20 ms lost at 800 ms and ten
at 1800 ms. The jitter buffer catches up on what came early (the sound is
shorter than three seconds). Lost blocks are concealed, five in a row at
most, then there is silence: so inside the sound there is one silent
stretch, of about the five blocks not concealed less the fading of the
concealment (60 to 140 ms; concealing all ten leaves less than 40), in its
second half, and none at the first loss."""
import struct, sys, wave

path = sys.argv[1]
with wave.open(path) as w:
    rate, channels = w.getframerate(), w.getnchannels()
    data = w.readframes(w.getnframes())
left = struct.unpack('<%dh' % (len(data) // 2), data)[::channels]
loud = [i for i, x in enumerate(left) if abs(x) > 200]
if not loud:
    sys.exit('no sound in %s' % path)
first, last = loud[0], loud[-1]
# Silent stretches of 10 ms or more inside the sound, in ms from its start.
gaps, run = [], 0
for i in range(first, last + 1):
    if abs(left[i]) <= 2:
        run += 1
        continue
    if run >= rate // 100:
        gaps.append(((i - run - first) * 1000 // rate, run * 1000 // rate))
    run = 0
span = (last - first) * 1000 // rate
print('sound %d ms, silent stretches (start, length ms): %s' % (span, gaps))
ok = span > 1200 and len(gaps) == 1 and 60 <= gaps[0][1] <= 140 and gaps[0][0] > span // 2
sys.exit(0 if ok else 1)
