#!/usr/bin/env python3
"""Runs MicBusyFrames with `--mic tone:440 --audio wav:OUT` on the virtual
clock and measures, in the mix, the silence after the change of rate at
11 s: the sound starts afresh and waits for the delay its estimator
proposes. The loopback's messages reach it as soon as they are captured,
by the player's clock, however far the host's real time falls behind: the
delay stays the least one (120 ms), and the silence is that and the new
input's first buffer, under 0.3 s (a delay measured by the real clock
grows with how far behind the player fell, to seconds here)."""
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, run_movie, window_levels

qel, movie, out = sys.argv[1:4]
run_movie(qel, ['--frames', '324', '--mic', 'tone:440', '--audio', 'wav:' + out, movie], 'off', timeout=240)
rate, left = left_channel(out)
loud = [level > 1500 for level in window_levels(left, rate // 200)]
# The longest quiet stretch between 10.5 s and 13 s.
longest, run_, at = 0, 0, 0
for k in range(int(10.5 * 200), min(len(loud), 13 * 200)):
    run_ = 0 if loud[k] else run_ + 1
    if run_ > longest:
        longest, at = run_, k - run_ + 1
print('longest silence after the change: %.3f s from %.3f s' % (longest / 200, at / 200))
heard = sum(loud[int(11.6 * 200):int(12.6 * 200)]) / 200
print('tone heard in 11.6-12.6 s: %.3f s' % heard)
if longest / 200 >= 0.3:
    sys.exit('the sound waited too long after the change: its delay followed the real clock')
if heard < 0.95:
    sys.exit('the tone does not play after the change')
