#!/usr/bin/env python3
"""Runs MicLoopback with `--mic tone:440 --audio wav:OUT` and reads the mix:
in each second of the movie (Nellymoser at full volume, mu-law at half,
Speex at full, then off) the middle half second must hold the 440 Hz tone
well above any other frequency, at the level the volume gives, and the
last second silence."""
import math, struct, subprocess, sys, wave

qel, movie, out = sys.argv[1:4]
run = subprocess.run([qel, '--trace', '--frames', '96', '--mic', 'tone:440', '--audio', 'wav:' + out, movie],
                     capture_output=True, text=True, timeout=120)
if run.returncode != 0 or 'off' not in run.stdout:
    sys.exit('qel failed: %d\n%s\n%s' % (run.returncode, run.stdout, run.stderr))
with wave.open(out) as w:
    rate, channels = w.getframerate(), w.getnchannels()
    data = w.readframes(w.getnframes())
left = struct.unpack('<%dh' % (len(data) // 2), data)[::channels]

def power(samples, hz):
    # Goertzel: the signal's amplitude at one frequency.
    k = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0)) * 2 / len(samples)

failed = False
# The tone's amplitude is 8192; each phase's expected share of it.
for second, (name, volume) in enumerate([('nellymoser', 1), ('pcmu', 0.5), ('speex', 1), ('off', 0)]):
    part = left[int((second + 0.25) * rate):int((second + 0.75) * rate)]
    tone = power(part, 440)
    other = max(power(part, hz) for hz in (220, 330, 660, 880, 1320, 2000))
    rms = math.sqrt(sum(x * x for x in part) / len(part))
    print('%-10s 440 Hz amplitude %.0f, strongest other %.0f, rms %.0f' % (name, tone, other, rms))
    if volume == 0:
        ok = rms < 30
    else:
        expected = 8192 * volume
        ok = 0.7 * expected < tone < 1.3 * expected and other < tone / 20
    if not ok:
        print('  wrong for %s' % name)
        failed = True
sys.exit(1 if failed else 0)
