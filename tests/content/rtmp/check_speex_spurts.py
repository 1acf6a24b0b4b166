#!/usr/bin/env python3
"""Reads the mix AppSpeexSpurts wrote (--audio wav:): two 0.6 s spurts of a
440 Hz Speex tone, the second 3.6 s after the first began, with no sound
sent between. Each must be heard whole: one unbroken stretch of 0.55 to
0.65 s that reaches its level at once (its first 50 ms at 0.8 of its
middle's level or more). (The peer codes the sound before it sends it, so
the first spurt comes late, and at once: how far apart they are heard is
not checked.)"""
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, loud_stretches, window_levels

rate, left = left_channel(sys.argv[1])
levels = window_levels(left, rate // 200)
spurts = loud_stretches(levels, 1000)
print('talk spurts (start s, length s):', [(a / 200, (b - a) / 200) for a, b in spurts])
failed = len(spurts) != 2
for a, b in spurts[:2]:
    steady = sorted(levels[a:b])[(b - a) // 2]
    head = sum(levels[a + 1:a + 11]) / 10
    print('spurt at %.3f s: %.3f s, level %.0f, first 50 ms %.0f' % (a / 200, (b - a) / 200, steady, head))
    if not 0.55 <= (b - a) / 200 <= 0.65 or head < 0.8 * steady:
        failed = True
if failed:
    sys.exit('the talk spurts are not both whole')
