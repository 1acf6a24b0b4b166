#!/usr/bin/env python3
"""Which pattern frames a Video shows, and at which stage tick, worked out by hand.

camera_frames.py STAGE_RATE START_TICK END_TICK FPS [TARGET]

The host's pattern camera on the virtual clock: started in the camera step
of stage tick START_TICK (after the tick's frame scripts), it gives at each
later tick n the newest frame due by then, frame k being due k / FPS seconds
after the start (a millisecond early counts), its number k drawn in the
picture. Each new frame passes the camera's rate limit at the target rate
(FPS unless given): with d the time since the last accepted frame, it is
accepted when d reaches 1000 / TARGET ms or when the mean of d and the kept
intervals does; the first is always accepted; the intervals kept are the
newest TARGET of them (at least one). An accepted frame is shown at the tick
it came, as "k@n". Last line: the camera's currentFPS once the run is over,
over the newest TARGET intervals between shown frames, cut to one decimal.
"""
import math
import sys


def main():
    stage, start, end, fps = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    target = float(sys.argv[5]) if len(sys.argv) > 5 else fps
    tick = lambda n: (n - 1) * 1000.0 / stage
    window = max(1, int(target))
    interval = 1000.0 / target
    accepted_last, kept = None, []
    shown_last, shown_kept = None, []
    last_index = -1
    shown = []
    for n in range(start + 1, end + 1):
        now = tick(n)
        index = math.floor((now - tick(start) + 1) * fps / 1000.0)
        if index <= last_index:
            continue
        last_index = index
        due = accepted_last is None
        if not due:
            d = now - accepted_last
            due = d >= interval or (d + sum(kept)) / (len(kept) + 1) >= interval
            if due:
                kept = ([d] + kept)[:window]
        if not due:
            continue
        accepted_last = now
        shown.append("%d@%d" % (index, n))
        if shown_last is not None:
            shown_kept = ([now - shown_last] + shown_kept)[:window]
        shown_last = now
    print(" ".join(shown))
    rate = len(shown_kept) * 1000.0 / sum(shown_kept) if shown_kept else 0
    print("currentFPS %s" % ("%g" % (int(rate * 10 + 1e-9) / 10.0)))


if __name__ == "__main__":
    main()
