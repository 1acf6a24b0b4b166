#!/usr/bin/env python3
"""Runs LiveStopAll with `--mic tone:440 --audio wav:OUT` and hears the
loopback's 440 Hz tone in the mix after each SoundMixer.stopAll: Speex from
0 s with stopAll at 1 s, Nellymoser from 2 s with stopAll at 3 s, off at 4 s.
A live stream plays on an output of its own, not one of the mixer's sounds:
the tone goes on after each stopAll at its level (8192, within 3 dB: the
codecs' loss) and the mix is silent once the loopback is off."""
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, run_movie, tone_amplitude

qel, movie, out = sys.argv[1:4]
run_movie(qel, ['--frames', '120', '--mic', 'tone:440', '--audio', 'wav:' + out, movie], 'off')
rate, left = left_channel(out)
# (what, from s, to s, heard): the windows start after each change has
# reached the output (the Nellymoser queue starts about 0.46 s after its
# format, see microphone/check_loopback.py).
WINDOWS = [('speex before stopAll', 0.5, 1.0, True), ('speex after stopAll', 1.1, 2.0, True),
           ('nellymoser before stopAll', 2.5, 3.0, True), ('nellymoser after stopAll', 3.1, 4.0, True),
           ('off', 4.5, 5.0, False)]
failed = False
for what, a, b, heard in WINDOWS:
    part = left[int(a * rate):int(b * rate)]
    rms = math.sqrt(sum(x * x for x in part) / len(part))
    tone = tone_amplitude(part, 440, rate)
    print('%-26s 440 Hz amplitude %.0f, rms %.0f' % (what, tone, rms))
    if heard and abs(20 * math.log10(max(tone, 1e-9) / 8192)) > 3:
        print('  the tone is not heard at its level')
        failed = True
    if not heard and rms >= 30:
        print('  not silent')
        failed = True
sys.exit(1 if failed else 0)
