#!/usr/bin/env python3
"""Reads the mix AppG711Pair wrote (--audio wav:): three seconds of a 440 Hz
A-law tone and, a second after it began, three of mu-law, each from its own
stream (the faults of AppG711Jitter's in both). The two play side by side:
the mix is one sound of about four seconds, without a gap (one after the
other would last six). Their phases meet as the connections came, so where
both play the tones may add or cancel: only the span is checked."""
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, sound_stretches

rate, left = left_channel(sys.argv[1])
stretches = sound_stretches(left, rate)
ms = [(a * 1000 // rate, (b - a) * 1000 // rate) for a, b in stretches]
print('stretches (start, length ms):', ms)
sys.exit(0 if len(ms) == 1 and 3800 <= ms[0][1] <= 4300 else 1)
