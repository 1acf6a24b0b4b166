"""Checks G711Events' mix against ffmpeg's decode of its codes.

    check_g711.py mix.wav alaw.raw mulaw.raw

The A-law sound plays twice, the mu-law one once, each mono on both sides.
Every decoded block passes the concealer's 30-sample history, whatever the
block's length, so each sound's output is its decoded samples (both plays
of the A-law one in a row) 30 samples late: its first 30 samples are
silence, and at the end of its data the samples still in the history come
out. Every sample to the end must equal ffmpeg's decode exactly, and
nothing sounds after it. Both start with the first frame, heard after the
output's silence at open (1056 frames: a buffer, then 32).
"""
import array
import sys
import wave

DELAY = 30
OPEN = 1056


def raw(path):
    a = array.array("h")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    return a


def main():
    w = wave.open(sys.argv[1])
    mix = array.array("h", w.readframes(w.getnframes()))
    if any(mix[:OPEN * 2]):
        sys.exit("sound within the %d frames of silence at open" % OPEN)
    mix = mix[OPEN * 2:]
    alaw, mulaw = raw(sys.argv[2]), raw(sys.argv[3])
    sounds = [list(alaw) * 2, list(mulaw)]
    length = max(len(s) for s in sounds) + DELAY
    expected = [0] * length
    for s in sounds:
        for i in range(DELAY, len(s) + DELAY):
            expected[i] += s[i - DELAY]
    expected = [max(-32768, min(32767, v)) for v in expected]
    bad = [(i, side, mix[2 * i + side], expected[i]) for i in range(length) for side in (0, 1)
           if 2 * i + side >= len(mix) or mix[2 * i + side] != expected[i]]
    tail = [i for i in range(length, len(mix) // 2) if mix[2 * i] or mix[2 * i + 1]]
    for i, side, got, want in bad[:10]:
        print(f"frame {i} side {side}: {got}, expected {want}")
    if tail:
        print(f"sound after the end, from frame {tail[0]}")
    if bad or tail:
        sys.exit(1)
    print(f"{length} frames exact")


main()
