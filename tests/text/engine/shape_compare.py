#!/usr/bin/env python3
"""Runs qelshape and hb-shape on every case of shape_cases.txt and compares
glyph ids, clusters, offsets and advances. Usage: shape_compare.py QELSHAPE CASES"""
import os
import shutil
import subprocess
import sys

FONTS = '/usr/share/fonts'


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
    return p.returncode, p.stdout.strip(), p.stderr.strip()


def hb_args(opts, font):
    path, _, face = font.rpartition(':') if font.rpartition(':')[2].isdigit() else (font, '', '')
    args = ['hb-shape', '--no-glyph-names', '--font-file=' + path]
    if face:
        args.append('--face-index=' + face)
    it = iter(opts)
    features = []
    for o in it:
        if o == '--level':
            if next(it) == '1':
                args.append('--direction=rtl')
        elif o == '--features':
            features.append(next(it))
        elif o == '--upright':
            # Upright glyphs down a column kern by their vertical pairs.
            args.append('--direction=ttb')
            features.append('+vkrn')
        elif o == '--script':
            args.append('--script=' + next(it))
        elif o == '--locale':
            args.append('--language=' + next(it))
        elif o == '--proportional':
            features.append('+vpal' if '--upright' in opts else '+palt')
    if features:
        args.append('--features=' + ','.join(features))
    return args


def main():
    qelshape, cases = sys.argv[1], sys.argv[2]
    if not shutil.which('hb-shape'):
        print('hb-shape is not installed: skipped')
        return 77
    failures = 0
    checked = 0
    for line in open(cases, encoding='utf-8'):
        line = line.rstrip('\n')
        if not line.strip() or line.startswith('#'):
            continue
        font, opts, text, expect = [x.strip() for x in line.split('|')]
        # "./" names a fixture font beside the cases.
        font = os.path.join(os.path.dirname(os.path.abspath(cases)), font[2:]) if font.startswith('./') \
            else os.path.join(FONTS, font)
        if not os.path.exists(font.rsplit(':', 1)[0] if font.rsplit(':', 1)[-1].isdigit() else font):
            print('missing font, skipped:', font)
            continue
        opts = opts.split()
        rc, ours, err = run([qelshape, '--font', font] + opts + [text])
        hrc, ref, herr = run(hb_args(opts, font) + ['--', text])
        checked += 1
        if expect.startswith('same ids'):
            # Glyph ids must agree; positions differ for the listed reason.
            ids = lambda t: __import__('re').findall(r'[\[|](\d+)=', t)
            ours, ref = ids(ours), ids(ref)
            expect = 'same'
        elif expect.startswith('same glyphs'):
            # Glyph ids and positions must agree; clusters differ for the listed reason.
            strip = lambda t: __import__('re').sub(r'=\d+', '', t)
            ours, ref = strip(ours), strip(ref)
            expect = 'same'
        same = rc == 0 and ours == ref
        if expect == 'same' and not same:
            failures += 1
            print('DIFFERS  %s [%s] %s\n  qelshape: %s %s\n  hb-shape: %s' % (font, ' '.join(opts), text, ours, err, ref))
        elif expect.startswith('differs') and same:
            failures += 1
            print('NOW SAME (update the exception) %s %s: %s' % (font, text, ours))
        elif rc != 0:
            failures += 1
            print('FAILED   %s %s: %s' % (font, text, err))
    print('cases checked: %d, not as listed: %d' % (checked, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
