#!/usr/bin/env python3
"""Runs MicSpurts with `--mic wav:` of a 440 Hz tone in 0.6 s spurts at 0
and 4.5 s (silence between and after) and `--audio wav:OUT`, and finds
the spurts in the mix (Speex at 0 and 4.5 s, mu-law at 7 and 11.5 s, the
file starting over with the codec): the stretches whose 5 ms windows are loud. Each spurt
must be heard whole, soon after it began: one unbroken stretch of the
spurt's length, reaching its level at once (no cut or faded start), 440 Hz
its strongest pitch, and a Speex spurt's tone unbroken (its packets of one
frame each are none stepped over).
The first spurt of each codec starts the stream; the next comes after the
microphone went quiet for long (the jitter buffer gave up on the missing
packets) and must play like the first."""
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, loud_stretches, run_movie, tone_amplitude, window_levels, write_tone_spurts

qel, movie, source, out = sys.argv[1:5]
SPURTS = (0.0, 4.5)
# Short enough that Speex still takes the steady tone for speech at its end
# (its activity falls below 30 after about 0.85 s of it).
LENGTH = 0.6
STARTS = (0.0, 4.5, 7.0, 11.5)
CODECS = ('speex', 'speex', 'pcmu', 'pcmu')
write_tone_spurts(source, 6, lambda t: any(s <= t < s + LENGTH for s in SPURTS))
run_movie(qel, ['--frames', '336', '--mic', 'wav:' + source, '--audio', 'wav:' + out, movie], 'off')
rate, left = left_channel(out)
win = rate // 200
levels = window_levels(left, win)
# Loud: above a fifth of the tone's RMS (5793).
spurts = loud_stretches(levels, 1200)


def power(samples, hz):
    return tone_amplitude(samples, hz, rate)


print('spurts (start s, length s):', [(a / 200, (b - a) / 200) for a, b in spurts])
failed = False
if len(spurts) != len(STARTS):
    print('%d stretches of sound, not %d whole spurts' % (len(spurts), len(STARTS)))
    failed = True
for n, (a, b) in enumerate(spurts[:len(STARTS)]):
    length = (b - a) / 200
    steady = sorted(levels[a:b])[(b - a) // 2]
    head = sum(levels[a + 1:a + 11]) / 10
    part = left[(a + 20) * win:(b - 20) * win]
    tone = power(part, 440) if part else 0
    other = max(power(part, hz) for hz in (220, 330, 660, 880, 1320)) if part else 0
    print('%s spurt at %.2f s: %.3f s, level %.0f, first 50 ms %.0f, 440 Hz %.0f, strongest other %.0f' %
          (CODECS[n], a / 200, length, steady, head, tone, other))
    # G.711 trims what its jitter buffer holds beyond the delay it needs
    # while it plays (up to the prebuffer's 120 ms); no more goes.
    if not LENGTH - 0.07 <= length <= LENGTH + 0.03:
        print('  not the spurt\'s length')
        failed = True
    if head < 0.8 * steady:
        print('  its start is faded or broken')
        failed = True
    if not part or other >= tone / 20:
        print('  not the tone')
        failed = True
    # Speex holds its delay while the speech is loud: the tone's periods
    # run on unbroken (a packet stepped over is a jump of its phase).
    if CODECS[n] == 'speex':
        rising = [i for i in range((a + 6) * win, (b - 6) * win) if left[i - 1] < 0 <= left[i]]
        jumps = [round(p / rate, 3) for p, q in zip(rising, rising[1:]) if abs(q - p - rate / 440) > 3]
        if jumps:
            print('  its tone jumps at', jumps[:8])
            failed = True
    if not STARTS[n] < a / 200 < STARTS[n] + 0.3:
        print('  not heard after its start')
        failed = True
sys.exit(1 if failed else 0)
