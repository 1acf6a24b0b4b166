#!/usr/bin/env python3
"""Compares the PCM that SDL's disk audio driver wrote for a movie played
with --window --clock real with the WAV the same movie gives the WAV sink.

The device plays silence before the sound (while it is paused, the silence
queued ahead of the mix, the ticks that build the movie) and after it, so
the check lines the two up at their first sounding frame and wants them
equal from there to the last one, frame for frame: no silence added inside
the sound, which the device would play whenever the host's queue ran dry.

usage: check_device_pcm.py DEVICE.raw SINK.wav
"""
import struct
import sys


def frames(data):
    values = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 4 * 4])
    return list(zip(values[0::2], values[1::2]))


def sounding(fs):
    heard = [i for i, f in enumerate(fs) if f != (0, 0)]
    return fs[heard[0]:heard[-1] + 1] if heard else []


def main():
    device = sounding(frames(open(sys.argv[1], "rb").read()))
    sink = sounding(frames(open(sys.argv[2], "rb").read()[44:]))
    if not sink:
        sys.exit("the sink holds no sound")
    if device != sink:
        n = next((k for k in range(min(len(device), len(sink))) if device[k] != sink[k]), min(len(device), len(sink)))
        silent = 0
        while n + silent < len(device) and device[n + silent] == (0, 0):
            silent += 1
        sys.exit("the device's sound (%d frames) differs from the sink's (%d) at its frame %d: %r against %r%s" %
                 (len(device), len(sink), n, device[n:n + 2], sink[n:n + 2],
                  " (%d frames of silence inserted)" % silent if silent else ""))
    print("%d frames equal" % len(device))


if __name__ == "__main__":
    main()
