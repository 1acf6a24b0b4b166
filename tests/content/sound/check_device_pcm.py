#!/usr/bin/env python3
"""Compares the PCM that SDL's disk audio driver wrote for a movie played
with --window --clock real with the WAV the same movie gives the WAV sink.

The device plays silence whenever the host's queue runs dry (under the real
clock the first ticks, which build the movie, come late), so silence may
come before, between and after the samples; the check lines the two up by
dropping every silent frame of both and then wants the rest equal, frame
for frame, with at most a second of silence added inside the sound.

usage: check_device_pcm.py DEVICE.raw SINK.wav
"""
import struct
import sys


def frames(data):
    values = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 4 * 4])
    return list(zip(values[0::2], values[1::2]))


def main():
    device = frames(open(sys.argv[1], "rb").read())
    sink = frames(open(sys.argv[2], "rb").read()[44:])
    heard = [i for i, f in enumerate(device) if f != (0, 0)]
    wanted = [f for f in sink if f != (0, 0)]
    if not wanted:
        sys.exit("the sink holds no sound")
    got = [device[i] for i in heard]
    if got != wanted:
        n = next((k for k in range(min(len(got), len(wanted))) if got[k] != wanted[k]), min(len(got), len(wanted)))
        sys.exit("the device's sound differs at its frame %d of %d (sink %d): %r against %r" %
                 (n, len(got), len(wanted), got[n:n + 2], wanted[n:n + 2]))
    sink_heard = [i for i, f in enumerate(sink) if f != (0, 0)]
    added = (heard[-1] - heard[0]) - (sink_heard[-1] - sink_heard[0])
    if added > 44100:
        sys.exit("%d frames of silence inside the sound" % added)
    print("%d frames equal; %d frames of silence added inside" % (len(got), added))


if __name__ == "__main__":
    main()
