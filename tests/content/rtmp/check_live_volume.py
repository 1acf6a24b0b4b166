#!/usr/bin/env python3
"""Reads the mix AppLiveVolume wrote (--audio wav:): two plays of a steady
tone, each heard for a few seconds with a step down of its level where
the stream's volume became 0.25. For each stretch of sound, the level of
its second before the step and of its last half second must stand at 1 to
0.25 (within a fifth), the first at the tone's own level."""
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, loud_stretches, window_levels

path = sys.argv[1]
rate, left = left_channel(path)
levels = window_levels(left, rate // 20)
stretches = loud_stretches(levels, 300, least=40)
print('stretches of sound (start s, length s):', [(a / 20, (b - a) / 20) for a, b in stretches])
if len(stretches) != 2:
    sys.exit('not two plays heard')
failed = False
for name, (a, b) in zip(('without a buffer', 'with a buffer'), stretches):
    # The step: the first window below 60 % of the stretch's start that the
    # level stays below (a play without a buffer may run dry for a moment
    # as it starts: the output mixes a buffer ahead of what it plays, and
    # the sound fades in again after).
    loud = sorted(levels[a + 4:a + 24])[10]
    step = next((k for k in range(a + 4, b) if all(v < 0.6 * loud for v in levels[k:min(b, k + 10)])), b)
    before = sorted(levels[max(a + 2, step - 22):step - 2])
    after = sorted(levels[b - 12:b - 2])
    lb, la = before[len(before) // 2], after[len(after) // 2]
    print('%s: level %.0f before the step at %.2f s, %.0f at the end (%.2f)' % (name, lb, step / 20, la, la / lb))
    # The tone's 8000 amplitude at the mix's level (RMS 5657).
    if not 4500 < lb < 6800:
        print('  not the tone\'s level before the step')
        failed = True
    if not 0.2 < la / lb < 0.3:
        print('  not a quarter after the step')
        failed = True
sys.exit(1 if failed else 0)
