#!/usr/bin/env python3
"""Checks `qelshape --levels` against the Unicode BidiTest.txt cases that
the engine's algorithm covers: cases with isolates (LRI, RLI, FSI, PDI)
are left out, since the engine's character data predates them, and so are
cases nested deeper than the engine's 61 levels (the reference allows 125).
Usage: bidi_compare.py QELSHAPE [BidiTest.txt]"""
import os
import subprocess
import sys

CHAR = {'L': 0x61, 'R': 0x5D0, 'AL': 0x627, 'EN': 0x31, 'ES': 0x2B, 'ET': 0x24, 'AN': 0x661, 'CS': 0x2C,
        'NSM': 0x300, 'BN': 0xAD, 'B': 0x2029, 'S': 0x09, 'WS': 0x20, 'ON': 0x21, 'LRE': 0x202A,
        'LRO': 0x202D, 'RLE': 0x202B, 'RLO': 0x202E, 'PDF': 0x202C}
SKIP = {'LRI', 'RLI', 'FSI', 'PDI'}


def main():
    qelshape = sys.argv[1]
    path = sys.argv[2] if len(sys.argv) > 2 else '/usr/share/unicode/BidiTest.txt'
    if not os.path.exists(path):
        print('no BidiTest.txt (Debian package unicode-data): skipped')
        return 77
    cases = []
    levels = None
    for line in open(path, encoding='utf-8'):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        if line.startswith('@Levels:'):
            levels = line.split(':', 1)[1].split()
            continue
        if line.startswith('@'):
            continue
        classes, bits = [x.strip() for x in line.split(';')]
        classes = classes.split()
        if SKIP & set(classes):
            continue
        depth = deepest = 0
        for c in classes:
            if c in ('LRE', 'RLE', 'LRO', 'RLO'):
                depth += 1
                deepest = max(deepest, depth)
            elif c == 'PDF':
                depth = max(0, depth - 1)
        if deepest > 29:
            continue
        bits = int(bits)
        for bit, base in ((1, 'auto'), (2, '0'), (4, '1')):
            if bits & bit:
                cases.append((base, classes, levels))
    stdin = ''.join('%s %s\n' % (b, ' '.join('%X' % CHAR[c] for c in cl)) for b, cl, _ in cases)
    out = subprocess.run([qelshape, '--levels', '--batch'], input=stdin, stdout=subprocess.PIPE, text=True,
                         check=True).stdout.splitlines()
    bad = 0
    for (base, classes, want), got in zip(cases, out):
        got = got.split()
        ok = len(got) == len(want) and all(w == 'x' or w == g for w, g in zip(want, got))
        if not ok:
            bad += 1
            if bad <= 20:
                print('base %s: %s\n  want %s\n  got  %s' % (base, ' '.join(classes), ' '.join(want), ' '.join(got)))
    if len(out) != len(cases):
        print('qelshape answered %d of %d lines' % (len(out), len(cases)))
        bad += 1
    print('bidi cases: %d, not as the reference: %d' % (len(cases), bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
