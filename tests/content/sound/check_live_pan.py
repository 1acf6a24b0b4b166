#!/usr/bin/env python3
"""Runs LivePan with `--mic tone:440 --audio wav:OUT` and hears the
loopback's 440 Hz tone (amplitude 8192) in each channel of the mix, one
second per traced transform, from half a second after each change (the
queue's latency, see microphone/check_loopback.py). The mono stream goes to
both channels and the transform's matrix then mixes them: left = volume x
(leftToLeft + rightToLeft), right = volume x (leftToRight + rightToRight)
times the tone, within 1 dB (Nellymoser's loss); a channel the transform
gives nothing stays under 1 % of the tone. The last second is silent."""
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import run_movie, tone_amplitude
import struct, wave

qel, movie, out = sys.argv[1:4]
run = run_movie(qel, ['--frames', '150', '--mic', 'tone:440', '--audio', 'wav:' + out, movie], 'off')
phases = [[float(v) for v in line.split()[1:]] for line in run.stdout.splitlines() if line.startswith('heard ')]
with wave.open(out) as w:
    rate = w.getframerate()
    data = struct.unpack('<%dh' % (w.getnframes() * 2), w.readframes(w.getnframes()))
left, right = data[0::2], data[1::2]
failed = False
for second, phase in enumerate(phases + [None]):
    a, b = int((second + 0.5) * rate), int((second + 1.0) * rate)
    got = [tone_amplitude(ch[a:b], 440, rate) for ch in (left, right)]
    if phase is None:
        want = [0, 0]
    else:
        vol, ll, lr, rl, rr = phase
        want = [8192 * vol * (ll + rl), 8192 * vol * (lr + rr)]
    print('second %d: left %.0f (want %.0f), right %.0f (want %.0f)' % (second, got[0], want[0], got[1], want[1]))
    for g, w_ in zip(got, want):
        if w_ == 0 and g >= 82:
            print('  heard where the transform gives nothing')
            failed = True
        if w_ > 0 and abs(20 * math.log10(max(g, 1e-9) / w_)) > 1:
            print('  not the transform\'s level')
            failed = True
sys.exit(1 if failed else 0)
