#!/usr/bin/env python3
"""Reads the mix AppSwitchSound wrote (--audio wav:): a 440 Hz tone played
from its start to a server's switch at 1.7 s, then an 880 Hz tone. In 25 ms
windows the louder of the two tones names the window; the first tone must
be heard for 1.7 s (within 0.05 s, the MP3 decoders' own delays), none of
it after the second tone began, and the second for at least 2.5 s."""
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, tone_amplitude

path = sys.argv[1]
rate, left = left_channel(path)
win = rate // 40
names = []
for at in range(0, len(left) - win, win):
    part = left[at:at + win]
    low, high = tone_amplitude(part, 440, rate), tone_amplitude(part, 880, rate)
    names.append('-' if max(low, high) < 500 else 'a' if low > high else 'b')
line = ''.join(names)
print('windows of 25 ms (a 440 Hz, b 880 Hz):', line)
first_b = line.find('b')
failed = False
if first_b < 0:
    sys.exit('the second tone is not heard')
a_s = line.count('a', 0, first_b) / 40
b_s = line.count('b') / 40
late_a = line.count('a', first_b)
print('first tone %.3f s, second %.3f s, first tone after the second began: %d windows' % (a_s, b_s, late_a))
if abs(a_s - 1.7) > 0.05:
    print('  the first tone is not heard up to the switch only')
    failed = True
if late_a:
    print('  the first tone is heard after the switch')
    failed = True
if b_s < 2.5:
    print('  the second tone is not heard whole')
    failed = True
sys.exit(1 if failed else 0)
