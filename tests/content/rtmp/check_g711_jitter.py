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
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, sound_stretches

rate, left = left_channel(sys.argv[1])
stretches = sound_stretches(left, rate)
ms = [(a * 1000 // rate, (b - a) * 1000 // rate) for a, b in stretches]
print('stretches (start, length ms):', ms)
ok = len(ms) == 2 and all(2995 <= length <= 3060 for _, length in ms)
sys.exit(0 if ok else 1)
