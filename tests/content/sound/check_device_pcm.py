#!/usr/bin/env python3
"""Compares the PCM that SDL's disk audio driver wrote for a movie played
with --window --clock real with the WAV the same movie gives the WAV sink.

The device plays silence before the sound (while it is paused, the silence
queued ahead of the mix, the ticks that build the movie) and after it, so
the check lines the two up at their first sounding frame and wants them
equal from there to the last one, frame for frame: no silence added inside
the sound, which the device would play whenever the host's queue ran dry.

usage: check_device_pcm.py DEVICE.raw SINK.wav
       check_device_pcm.py --run QEL MOVIE DIR NAME [BUSY]

With --run it plays the movie itself: into DIR/NAME.raw through the device
(beside BUSY busy loops) and into DIR/NAME.wav through the sink, then
compares. The device plays on the real clock, so a machine loaded by
others can starve it however good the player is: a difference that is only
silence inserted (the queue ran dry) plays the device run again, up to
three runs in all; any other difference fails at once.
"""
import os
import struct
import subprocess
import sys


def frames(data):
    values = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 4 * 4])
    return list(zip(values[0::2], values[1::2]))


def sounding(fs):
    heard = [i for i, f in enumerate(fs) if f != (0, 0)]
    return fs[heard[0]:heard[-1] + 1] if heard else []


class Underrun(Exception):
    pass


def compare(device_path, sink_path):
    device = sounding(frames(open(device_path, "rb").read()))
    sink = sounding(frames(open(sink_path, "rb").read()[44:]))
    if not sink:
        sys.exit("the sink holds no sound")
    if device != sink:
        n = next((k for k in range(min(len(device), len(sink))) if device[k] != sink[k]), min(len(device), len(sink)))
        silent = 0
        while n + silent < len(device) and device[n + silent] == (0, 0):
            silent += 1
        text = ("the device's sound (%d frames) differs from the sink's (%d) at its frame %d: %r against %r%s" %
                (len(device), len(sink), n, device[n:n + 2], sink[n:n + 2],
                 " (%d frames of silence inserted)" % silent if silent else ""))
        # Silence inserted with the sink's sound going on after it is the
        # device running dry; anything else is a wrong sound.
        if silent and n < len(sink) and device[n + silent:n + silent + 64] == sink[n:n + 64]:
            raise Underrun(text)
        sys.exit(text)
    print("%d frames equal" % len(device))


def play_on_device(qel, movie, raw, logs, busy):
    if os.path.exists(raw):
        os.remove(raw)
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=raw, SDL_VIDEODRIVER="offscreen")
    loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(busy)]
    try:
        status = subprocess.run([qel, "--window", "--clock", "real", "--frames", "24", "--log-dir", logs, movie],
                                env=env, stdout=subprocess.DEVNULL).returncode
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    if status != 0:
        sys.exit("qel on the device ended with %d" % status)


def run(qel, movie, directory, name, busy):
    raw = os.path.join(directory, name + ".raw")
    wav = os.path.join(directory, name + ".wav")
    logs = os.path.join(directory, name + ".logs")
    status = subprocess.run([qel, "--frames", "24", "--audio", "wav:" + wav, movie],
                            stdout=subprocess.DEVNULL).returncode
    if status != 0:
        sys.exit("qel into the sink ended with %d" % status)
    for attempt in range(3):
        play_on_device(qel, movie, raw, logs, busy)
        try:
            compare(raw, wav)
            return
        except Underrun as e:
            print("run %d: %s" % (attempt + 1, e))
    sys.exit("the device ran dry in three runs")


def main():
    if sys.argv[1] == "--run":
        run(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6]) if len(sys.argv) > 6 else 0)
    else:
        try:
            compare(sys.argv[1], sys.argv[2])
        except Underrun as e:
            sys.exit(str(e))


if __name__ == "__main__":
    main()
