#!/usr/bin/env python3
"""Runs MicSpanChange with `--mic wav:` of 0.6 s spurts of a 440 Hz tone
every 0.75 s and `--audio wav:OUT`: Speex of one frame a packet, of three
from 3 s and of one again from 6 s (the file starting over with each).
Every spurt must be heard whole, as one stretch of its length (the
packets after a change go into the jitter buffer with their own span: one
taken for longer would have the packets after it stepped over, one taken
for shorter a gap after it concealed)."""
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, loud_stretches, run_movie, window_levels, write_tone_spurts

qel, movie, source, out = sys.argv[1:5]
LENGTH, EVERY = 0.6, 0.75
write_tone_spurts(source, 3, lambda t: t % EVERY < LENGTH)
run_movie(qel, ['--frames', '222', '--mic', 'wav:' + source, '--audio', 'wav:' + out, movie], 'off')
rate, left = left_channel(out)
# Loud: above a tenth of the tone's RMS (5793).
stretches = loud_stretches(window_levels(left, rate // 200), 600)
print('stretches (start s, length s):', [(a / 200, (b - a) / 200) for a, b in stretches])
failed = False
for section, frames_per_packet in enumerate((1, 3, 1)):
    for n in range(4):
        at = section * 3 + n * EVERY
        heard = [(a / 200, (b - a) / 200) for a, b in stretches if at < a / 200 < at + LENGTH + 0.1]
        print('%d frames a packet, spurt at %.2f s: %s' % (frames_per_packet, at, heard))
        if len(heard) != 1 or not LENGTH - 0.07 <= heard[0][1] <= LENGTH + 0.05:
            print('  not heard whole, as one stretch of its length')
            failed = True
sys.exit(1 if failed else 0)
