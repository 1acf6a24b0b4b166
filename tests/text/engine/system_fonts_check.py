#!/usr/bin/env python3
"""qelshape --system with the tests' own font configuration: the family
names resolve to the installed fonts the configuration names, and the
characters a font lacks come from the locale's fallback chain in its order.
Then, with the system's own configuration (no FONTCONFIG_FILE), the chains'
device families stand for the fonts the system has for the script: every
glyph is drawn, each by a font of the expected families.
Usage: system_fonts_check.py QELSHAPE FONTS_CONF"""
import os
import re
import subprocess
import sys

CASES = [
    # (arguments, the font lines expected after the glyphs)
    (['--system', 'Times New Roman', '--locale', 'ja', '日本語のテキスト'],
     ['font 0-8 fallback: HiraKakuProN-W3 (NotoSansCJK-Regular.ttc:0)']),
    (['--system', 'Times New Roman', '--locale', 'zh_TW', '中文 text'],
     ['font 0-2 fallback: STHeitiTC-Light (NotoSansCJK-Regular.ttc:3)',
      'font 2-7: TimesNewRomanPSMT (FreeSerif.ttf:0)']),
    (['--system', 'Times New Roman', '--locale', 'zh_CN', '中文'],
     ['font 0-2 fallback: STHeitiSC-Light (NotoSansCJK-Regular.ttc:2)']),
    # Singapore has no record of its own: zh, then the root chain, whose
    # first CJK font is Heiti TC.
    (['--system', 'Times New Roman', '--locale', 'zh_SG', '中'],
     ['font 0-1 fallback: STHeitiTC-Light (NotoSansCJK-Regular.ttc:3)']),
    # Hangul: the script chain (AppleGothic first).
    (['--system', 'Times New Roman', '--locale', 'ko', '한국어'],
     ['font 0-3 fallback: AppleGothic (NotoSansCJK-Regular.ttc:1)']),
    # A family known by a name outside ASCII.
    (['--system', 'テスト書体', 'a'], ['font 0-1: テスト書体 (FreeSans.ttf:0)']),
    # A font whose GPOS and OS/2 entries lie past the end of its file opens
    # without those tables.
    (['--system', 'QEL Damaged Tables', 'AV'], ['font 0-2: QEL Damaged Tables (damaged-tables.ttf:0)']),
    # Thai in a font without it: the Thai script chain.
    (['--system', 'DejaVu Sans', 'a ภาษา'],
     ['font 0-2: DejaVu Sans (DejaVuSans.ttf:0)', 'font 2-6 fallback: Thonburi (Garuda.ttf:0)']),
]


def main():
    qelshape, conf = sys.argv[1], os.path.abspath(sys.argv[2])
    need = ['/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc', '/usr/share/fonts/truetype/freefont/FreeSerif.ttf']
    if not all(os.path.exists(p) for p in need):
        print('the fonts of the cases are not installed: skipped')
        return 77
    env = dict(os.environ, FONTCONFIG_FILE=conf)
    bad = 0
    for args, want in CASES:
        p = subprocess.run([qelshape] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                           timeout=60)
        lines = p.stdout.splitlines()
        got = lines[1:]
        if p.returncode != 0 or got != want or not lines[0].startswith('['):
            bad += 1
            print('qelshape %s\n  want %s\n  got  %s %s' % (' '.join(args), want, p.stdout, p.stderr))
    # A family that nothing installed stands for is not found.
    p = subprocess.run([qelshape, '--system', 'No Such Family', 'x'], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True, env=env)
    if p.returncode != 1 or 'no system font' not in p.stderr:
        bad += 1
        print('an unknown family should not open:', p.returncode, p.stdout, p.stderr)
    bad += system_cases(qelshape)
    print('system font cases: %d, not as expected: %d' % (len(CASES) + 1 + len(SYSTEM_CASES), bad))
    return 1 if bad else 0


# (arguments, for each font line: the chain family and the files that may
# stand for it under the system's configuration)
CJK = r'(NotoSansCJK|NotoSerifCJK|SourceHanSans|SourceHanSerif)[-A-Za-z]*\.tt[cf]'
SYSTEM_CASES = [
    (['--system', 'Times New Roman', '--locale', 'ja', '日本語のテキスト'], [('HiraKakuProN-W3', CJK)]),
    (['--system', 'Times New Roman', '--locale', 'ko', '한국어'], [('AppleGothic', CJK)]),
    (['--system', 'Times New Roman', '--locale', 'zh_CN', '中文'], [('STHeitiSC-Light', CJK)]),
    (['--system', 'Noto Sans CJK JP', 'ภาษา'], [('Thonburi', r'(NotoSansThai|Garuda|NotoSerifThai|Loma)[-A-Za-z]*\.ttf')]),
    (['--system', 'Noto Sans CJK JP', 'ກຂ'], [('ArialUnicodeMS', r'DejaVuSans\.ttf')]),
    (['--system', 'Noto Sans CJK JP', 'אב'], [('TimesNewRomanPSMT', r'(LiberationSerif-Regular|Tinos-Regular|FreeSerif)\.ttf')]),
]


def system_cases(qelshape):
    """The cases under the system's configuration; 0 when its fonts are missing."""
    env = {k: v for k, v in os.environ.items() if k != 'FONTCONFIG_FILE'}
    have = subprocess.run(['fc-list', ':lang=ja', 'family'], stdout=subprocess.PIPE, text=True, env=env).stdout
    thai = subprocess.run(['fc-list', ':lang=th', 'family'], stdout=subprocess.PIPE, text=True, env=env).stdout
    if 'Noto Sans CJK' not in have or not re.search('Noto Sans Thai|Garuda', thai):
        print('the system has no Noto CJK or Thai fonts: its own configuration is not checked')
        return 0
    bad = 0
    for args, want in SYSTEM_CASES:
        p = subprocess.run([qelshape] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                           timeout=60)
        lines = p.stdout.splitlines()
        gids = re.findall(r'(?:^\[|\|)(\d+)=', lines[0]) if lines else []
        fonts = lines[1:]
        ok = p.returncode == 0 and gids and '0' not in gids and len(fonts) == len(want)
        for line, (family, files) in zip(fonts, want):
            ok = ok and re.fullmatch(r'font \d+-\d+ fallback: %s \(%s:\d+\)' % (re.escape(family), files), line)
        if not ok:
            bad += 1
            print('system configuration: qelshape %s\n  want %s\n  got  %s %s' % (' '.join(args), want, p.stdout,
                                                                                  p.stderr))
    return bad


if __name__ == '__main__':
    sys.exit(main())
