#!/usr/bin/env python3
"""Runs MicSpurtGaps with `--mic wav:` of 0.6 s spurts of a 440 Hz tone
after silences of 0.3, 0.45, 0.52 and 0.15 s, and `--audio wav:OUT`, and
finds the spurts in the mix: the stretches whose 5 ms windows are loud
(Speex in packets of 60 ms in the first 5 s, of 40 ms in the next,
mu-law in packets of 20 ms in the next and of 10 ms in the last; the file
starts over with each). Each spurt must be
heard whole, once, soon after it began: one stretch of about its length.
The silences lie on either side of the number of empty fetches after which
the jitter buffer starts afresh (20: 0.2 s of G.711, 0.4 s of Speex)."""
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, loud_stretches, run_movie, window_levels, write_tone_spurts

qel, movie, source, out = sys.argv[1:5]
LENGTH = 0.6
GAPS = tuple(float(g) for g in os.environ.get('GAPS', '0.3,0.45,0.52,0.15').split(','))
SPURTS = [0.0]
for gap in GAPS:
    SPURTS.append(SPURTS[-1] + LENGTH + gap)
SECTIONS = (('speex, 60 ms', 0.0), ('speex, 40 ms', 5.0), ('mu-law, 20 ms', 10.0), ('mu-law, 10 ms', 15.0))
write_tone_spurts(source, 5, lambda t: any(s <= t < s + LENGTH for s in SPURTS))
run_movie(qel, ['--frames', '486', '--mic', 'wav:' + source, '--audio', 'wav:' + out, movie], 'off')
rate, left = left_channel(out)
levels = window_levels(left, rate // 200)
# Loud: above a tenth of the tone's RMS (5793). Speex's decoder brings a
# spurt after lost packets in over a few frames.
stretches = loud_stretches(levels, 600)
print('stretches (start s, length s):', [(a / 200, (b - a) / 200) for a, b in stretches])
failed = False
for codec, base in SECTIONS:
    for n, start in enumerate(SPURTS):
        at = base + start
        # Up to the next spurt's start: a stretch after it is that one's
        # (this one heard that late fails either way).
        until = at + LENGTH + 0.3
        if n + 1 < len(SPURTS):
            until = min(until, base + SPURTS[n + 1])
        heard = [(a / 200, (b - a) / 200) for a, b in stretches if at < a / 200 < until]
        after = 'the start' if n == 0 else '%.2f s of silence' % (start - SPURTS[n - 1] - LENGTH)
        print('%s spurt at %.2f s after %s: %s' % (codec, at, after, heard))
        # Speex's decoder brings a spurt after lost packets in over a few
        # frames; G.711 plays whole (its jitter buffer moves its delay only
        # where a fetch found nothing, not inside the spurt).
        short = 0.04 if codec.startswith('mu-law') else 0.07
        if len(heard) != 1 or not LENGTH - short <= heard[0][1] <= LENGTH + 0.05:
            print('  not heard whole, as one stretch of its length')
            failed = True
        elif heard[0][0] > at + 0.3:
            print('  heard too late')
            failed = True
sys.exit(1 if failed else 0)
