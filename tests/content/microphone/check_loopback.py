#!/usr/bin/env python3
"""Runs a loopback movie with `--mic tone:440 --audio wav:OUT` and reads the
mix one second at a time (each second of the movie one format, see the
movie). In the second half of each second the 440 Hz tone must be the
strongest pitch (its peak within 1 % of 440 Hz), well above any other
frequency, at the level the table gives; the last second silence.

MicLoopback: Nellymoser at full volume, mu-law at half, Speex at full.
MicLoopbackRates: Nellymoser at each capture rate, Speex, mu-law, A-law,
all at full volume; the levels are the tone's amplitude in each format
(its codec's loss), which must hold within 0.5 dB.

When each format is heard: its first packet reaches the stream about 90 ms
into the second; a Nellymoser stream plays once its play list holds the
estimate (120 ms), reached with the packet that passes it (up to 46 ms
more), and its queue opens with the message after that (up to 46 ms more):
heard from about 0.30 s at the latest (0.23 s at 11025 Hz). Speech plays on
the mix after the estimate alone. The next format reaches the stream about
1.09 s into the second: the half second from 0.5 s to 1.0 s holds the tone
alone, and a refill that finds nothing there (half a buffer of silence and
the estimate again: 0.17 s without the tone) costs it over 3 dB."""
import math, os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from mixwav import left_channel, run_movie, tone_amplitude

qel, movie, out = sys.argv[1:4]
name = os.path.splitext(os.path.basename(movie))[0]
# (phase, frames to run) then (phase, volume, expected 440 Hz amplitude or
# None for a loose check of the volume's share of the tone's 8192).
FRAMES = {'MicLoopback': 96, 'MicLoopbackRates': 240}
PHASES = {
    'MicLoopback': [('nellymoser', 1, None), ('pcmu', 0.5, None), ('speex', 1, None), ('off', 0, None)],
    'MicLoopbackRates': [('nellymoser 5', 1, 8117), ('nellymoser 8', 1, 8151), ('nellymoser 11', 1, 8193),
                         ('nellymoser 16', 1, 8173), ('nellymoser 22', 1, 8176), ('nellymoser 44', 1, 8150),
                         ('speex 16', 1, 8142), ('pcmu 8', 1, 8218), ('pcma 8', 1, 8179), ('off', 0, None)],
}[name]
run_movie(qel, ['--frames', str(FRAMES[name]), '--mic', 'tone:440', '--audio', 'wav:' + out, movie], 'off')
rate, left = left_channel(out)


def power(samples, hz, window=None):
    return tone_amplitude(samples, hz, rate, window)


def peak(samples):
    # The strongest pitch between 300 and 600 Hz: a coarse scan, then a
    # parabola through the log amplitudes around the best step.
    n = len(samples)
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1)) for i in range(n)]
    step = 4.0
    best = max((power(samples, hz, window), hz) for hz in [300 + step * i for i in range(76)])[1]
    a, b, c = (math.log(power(samples, best + d, window) + 1e-9) for d in (-step, 0, step))
    shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0
    return best + shift * step


failed = False
for second, (phase, volume, expected) in enumerate(PHASES):
    part = left[int((second + 0.5) * rate):int((second + 1.0) * rate)]
    rms = math.sqrt(sum(x * x for x in part) / len(part))
    if volume == 0:
        print('%-14s rms %.0f' % (phase, rms))
        if rms >= 30:
            print('  not silent')
            failed = True
        continue
    tone = power(part, 440)
    other = max(power(part, hz) for hz in (220, 330, 660, 880, 1320, 2000))
    pitch = peak(part)
    print('%-14s peak %.2f Hz, 440 Hz amplitude %.0f (%.2f dB), strongest other %.0f, rms %.0f' %
          (phase, pitch, tone, 20 * math.log10(max(tone, 1e-9)), other, rms))
    if abs(pitch - 440) > 4.4:
        print('  the pitch is off')
        failed = True
    if expected:
        if abs(20 * math.log10(max(tone, 1e-9) / expected)) > 0.5:
            print('  the level is not %.0f' % expected)
            failed = True
    elif expected is None and not 0.7 * 8192 * volume < tone < 1.3 * 8192 * volume:
        print('  the level is not the volume\'s share')
        failed = True
    if other >= tone / 20:
        print('  other frequencies are too strong')
        failed = True
sys.exit(1 if failed else 0)
