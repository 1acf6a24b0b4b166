#!/usr/bin/env python3
"""Reads the mix AppSpeexDtx wrote (--audio wav:): a 440 Hz Speex tone from
0.4 s to 1 s of each of three seconds, with the smallest frames of silence
suppression between. Talk spurts are the stretches whose 10 ms windows are
loud; a quiet frame that decodes to nothing makes the output lose its
place, and the spurts after it come broken or late. After the first spurt
(while the jitter buffer sets its delay) each spurt must be one unbroken
stretch of 0.55 to 0.65 s, a second after the one before."""
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, loud_stretches, window_levels

path = sys.argv[1]
rate, left = left_channel(path)
spurts = [(a / 100, (b - a) / 100) for a, b in loud_stretches(window_levels(left, rate // 100), 1000)]
print('talk spurts (start s, length s):', spurts)
# The spurts that start later than the first one's fragments could.
later = [s for s in spurts if s[0] > spurts[0][0] + 0.7] if spurts else []
if (len(later) != 2 or not all(0.55 <= s[1] <= 0.65 for s in later)
        or abs(later[1][0] - later[0][0] - 1) > 0.05):
    sys.exit('the talk spurts after the first are not whole, a second apart')
