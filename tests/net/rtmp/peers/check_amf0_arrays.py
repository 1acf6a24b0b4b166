#!/usr/bin/env python3
"""Reads the expected trace of the movie tests/content/rtmp/Amf0Arrays.as
("<case>: <hex> | <members>" lines; the "read ..." lines after them are
the movie's own reading) and decodes each case's bytes with the
AMF0 reader of this folder, an implementation of its own: what it decodes,
written the way the movie writes the members, must be what the movie listed,
and the whole value must take all its bytes.
usage: check_amf0_arrays.py EXPECTED"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import amf0  # noqa: E402


def number(v):
    """A number as script writes it."""
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "Infinity" if v > 0 else "-Infinity"
    if v == int(v) and abs(v) < 1e21:
        return str(int(v))
    return repr(v)


def members(v, seen):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, float):
        return number(v)
    if isinstance(v, str):
        return "'" + v + "'"
    if v is None:
        return "null"
    if v is amf0.UNDEFINED:
        return "undefined"
    if isinstance(v, (dict, list)):
        for i, s in enumerate(seen):
            if s is v:
                return "@%d" % i
        seen.append(v)
        items = v.items() if isinstance(v, dict) else enumerate(v)
        return "{" + ",".join("%s=%s" % (k, members(x, seen)) for k, x in items) + "}"
    raise ValueError("unexpected value %r" % (v,))


def main():
    faults = []
    count = 0
    with open(sys.argv[1], encoding="utf-8") as fh:
        for line in fh:
            line = line.rstrip("\n")
            if line.startswith("read "):
                continue
            name, _, rest = line.partition(": ")
            data, _, listed = rest.partition(" | ")
            reader = amf0.Reader(bytes.fromhex(data))
            try:
                got = members(reader.value(), [])
            except Exception as e:  # noqa: BLE001
                got = "error %s" % e
            if reader.at != len(reader.data):
                got += " (%d bytes left)" % (len(reader.data) - reader.at)
            if got != listed:
                faults.append("%s: the reader got %s, the movie listed %s" % (name, got, listed))
            count += 1
    if count == 0:
        faults.append("no cases in %s" % sys.argv[1])
    for f in faults:
        print(f)
    print("%d cases, %d faults" % (count, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
