#!/usr/bin/env python3
"""The size and rate a camera's setMode gives, worked out by hand.

camera_modes.py W,H,FPS[,FAVOURAREA] ...

Prints "setMode(W, H, FPS[, FAVOURAREA]) -> WxH at FPS" for each request,
as the camera movies trace it. The device is the host's camera, which
offers the four capture presets 1280 x 720, 640 x 480, 480 x 360 and
194 x 144 (listed last first), each at the rate asked in whole frames a
second (a rate below a half asks for one). The request is clamped to
1..1920 on each side and 0..60 frames a second; four passes score each
mode by area (the mode cut to the request's aspect, against the request)
or by rate, and strike out those far from the best; the chosen mode is cut
to the request's aspect and, when that is still wider than asked, the
request itself is delivered. The rate is the clamped one, or the mode's
when lower.
"""
import sys

PRESETS = [(194, 144), (480, 360), (640, 480), (1280, 720)]  # head of the list first


def f32(x):
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


def crop(mw, mh, rw, rh):
    ma, ra = f32(f32(mw) / f32(mh)), f32(f32(rw) / f32(rh))
    if ma < ra:
        return mw, int(f32(mw / ra) + 0.5)
    if ma > ra:
        return int(f32(mh * ra) + 0.5), mh
    return mw, mh


def area_score(mode, req):
    w, h = crop(mode[0], mode[1], req[0], req[1])
    asked = req[0] * req[1] if req[0] * req[1] > 0 else 1
    a = w * h * 100.0 / asked
    if 100 <= a <= 133:
        return a - 100
    if 75 <= a < 100:
        return a - 41
    if a <= 74:
        return 133 - a
    return a - 75


def rate_score(mode_rate, req_rate):
    r = mode_rate * 100.0 / (req_rate if req_rate >= 2 else 1)
    return 100 - r if r < 100 else 0


def set_mode(w, h, fps, favour=True):
    fps = min(max(fps, 0.0), 60.0) if fps == fps else 0.0
    w, h = min(max(w, 1), 1920), min(max(h, 1), 1920)
    rate = int(fps + 0.5)
    if fps > 0 and rate < 1:
        rate = 1
    modes = [(mw, mh, rate) for mw, mh in PRESETS]
    excluded = [False] * len(modes)
    best = None
    for p in range(4):
        area = (favour and p % 2 == 0) or (not favour and p % 2 == 1)
        score = (lambda m: area_score(m, (w, h))) if area else (lambda m: rate_score(m[2], rate))
        best, best_score = None, 0
        for i, m in enumerate(modes):
            if excluded[i]:
                continue
            s = score(m)
            if best is None or s < best_score or (s == best_score and m[0] * m[1] < modes[best][0] * modes[best][1]):
                best, best_score = i, s
        if best is None or p == 3:
            continue
        threshold = best_score if p == 2 else max(best_score, 58.0 if area else 2.0)
        for i, m in enumerate(modes):
            if not excluded[i] and score(m) > threshold + 0.001:
                excluded[i] = True
    mode = modes[best if best is not None else 0]
    fw, fh = crop(mode[0], mode[1], w, h)
    if fw > w:
        fw, fh = w, h
    return fw, fh, min(fps, float(mode[2]))


def number(x):
    return str(int(x)) if x == int(x) else repr(x)


def main():
    for arg in sys.argv[1:]:
        parts = arg.split(",")
        w, h, fps = int(parts[0]), int(parts[1]), float(parts[2])
        favour = len(parts) < 4 or parts[3] == "true"
        fw, fh, rate = set_mode(w, h, fps, favour)
        shown = ", ".join(parts)
        print("setMode(%s) -> %dx%d at %s" % (shown, fw, fh, number(rate)))


if __name__ == "__main__":
    main()
