#!/usr/bin/env python3
"""Checks SoundPause's mix: the sine the movie played, a silence while the
player was paused, then the sine on from the sample where it stopped.
SoundInterruption's mix has the same shape: the silence is the audio
interruption's, from 1 s to 2 s of the clock.

usage: check_pause.py FILE.wav
"""
import math
import struct
import sys

START = 3104


def main():
    data = open(sys.argv[1], "rb").read()[44:]
    frames = len(data) // 4
    left = struct.unpack("<%dh" % (frames * 2), data[:frames * 4])[0::2]
    # The constructor starts the sound in the tick after the start (42 ms,
    # frame 1852). The output opened with 1056 frames of silence (a buffer,
    # then 32), so mixes are heard from 1056 + 1024 k, mix k made when the
    # one before it began to play (32 + 1024 k): the first made after the
    # tick is mix 2, heard from frame 3104.
    if any(left[:START]):
        sys.exit("sound before frame %d, the buffer after the tick that starts it" % START)
    left = left[START:]
    # The silent runs (a sine at half scale is never 0 for 64 frames).
    gaps, run = [], 0
    sound = []
    for i, v in enumerate(left):
        if v == 0:
            run += 1
            continue
        if run >= 64 and sound:
            gaps.append((i - run, run))
        if run < 64:
            sound.extend([0] * run)
        run = 0
        sound.append(v)
    if len(gaps) != 1:
        sys.exit("expected one silence, found %r" % gaps)
    start, length = gaps[0]
    # Paused (or interrupted) at about 1 s, going on at about 2 s of the clock.
    start += START
    if not (40000 < start < 48000 and 40000 < length < 52000):
        sys.exit("the silence (%d frames from %d) is not the pause" % (length, start))
    # A sound loaded from PCM bytes runs 31 frames behind its input: those
    # come first, silent.
    if any(sound[:31]):
        sys.exit("the first 31 frames are not the load's silent delay")
    sound = sound[31:]
    # The sound without the silence is the sine from its start (the float
    # the movie wrote, made 16-bit as the mixer does: within one step).
    for n, got in enumerate(sound):
        v = struct.unpack("<f", struct.pack("<f", 0.5 * math.sin(2 * math.pi * 441 * n / 44100)))[0]
        want = int(round(v * 32767))
        if abs(got - want) > 1:
            sys.exit("frame %d of the sound: %d, expected %d" % (n, got, want))
    if len(sound) < 100000:
        sys.exit("only %d frames of sound" % len(sound))
    print("sound %d frames, paused %d frames from frame %d" % (len(sound), length, start))


if __name__ == "__main__":
    main()
