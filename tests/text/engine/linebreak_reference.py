#!/usr/bin/env python3
"""Line breaking of the engine against independent references.

- ICU's line iterator on Latin and CJK text, as a soft check: the engine's
  rules are an older form of the same algorithm, so most but not all
  opportunities agree; the agreement must stay above 90 % and every
  difference is printed.
- FriBidi's visual order of mixed Hebrew, English and digit lines: equal.
- A 10,000-word paragraph at 400 px: no line wider than 400 px; justified
  with all lines but the last, every line but the last exactly 400 px.

Usage: linebreak_reference.py QELSHAPE FONT
"""
import random
import shutil
import subprocess
import sys

SKIP = 77


def run(args, stdin=None):
    return subprocess.run(args, input=stdin, capture_output=True, text=True, check=True).stdout


LATIN = [
    "The quick brown fox jumps over the lazy dog.",
    "Hello, world! (This is a test.) 100% of 1,000.50 dollars",
    "A well-known co-operative \u201cquoted\u201d text; semi: colons?",
    "e-mail: someone@example.com, http://example.com/path?x=1",
    "Numbers like 3.14, -42 and $5.00 or 20\u20ac stay together.",
    "Don't break isn't or can't; but break after -- dashes",
]
CJK = [
    "\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3002\u300c\u62ec\u5f27\u300d\u3068\u53e5\u8aad\u70b9\u3001\u304c\u3042\u308b\u3002",
    "\u4e2d\u6587\u7684\u53e5\u5b50\uff0c\u6709\u6807\u70b9\u7b26\u53f7\u3002\uff08\u62ec\u53f7\uff09\u548c\u6570\u5b57123\u3002",
    "\u30ab\u30bf\u30ab\u30ca\u3068\u3072\u3089\u304c\u306a\u3068\u6f22\u5b57\u3001English words \u3082\u3002",
]
BIDI = [
    ("ltr", "abc \u05d0\u05d1\u05d2 123 \u05d3\u05d4\u05d5 def"),
    ("rtl", "abc \u05d0\u05d1\u05d2 123 \u05d3\u05d4\u05d5 def"),
    ("rtl", "\u05e9\u05dc\u05d5\u05dd world 2024 \u05e2\u05d5\u05dc\u05dd"),
    ("ltr", "Price: \u05de\u05d7\u05d9\u05e8 45.50 \u05e9\u05f4\u05d7 today"),
    ("rtl", "\u05d1\u05e9\u05e0\u05ea 1999, \u05d4\u05d9\u05d5 10-20 \u05d0\u05e0\u05e9\u05d9\u05dd."),
    ("ltr", "(\u05d0\u05d1\u05d2) [abc] {\u05d3\u05d4}"),
    ("rtl", "\u05d0 1/2 \u05d1 +3 \u05d2 -4%"),
]


def icu_breaks(text, locale):
    import icu
    bi = icu.BreakIterator.createLineInstance(icu.Locale(locale))
    bi.setText(text)
    return set(bi)


def engine_breaks(qelshape, text):
    out = run([qelshape, "--breaks", text]).split()
    return {int(x.rstrip("M")) for x in out}


def words(n, seed):
    rng = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyz"
    return " ".join("".join(rng.choice(letters) for _ in range(rng.choice([1, 2, 3, 4, 5, 6, 7, 8, 10, 12])))
                    for _ in range(n))


def main():
    qelshape, font = sys.argv[1], sys.argv[2]
    failures = 0
    try:
        import icu  # noqa: F401
        have_icu = True
    except ImportError:
        have_icu = False
    have_fribidi = shutil.which("fribidi") is not None
    if not have_icu or not have_fribidi:
        print("PyICU or fribidi missing (scripts/install-deps installs them)")
        return SKIP

    agree = total = 0
    for locale, texts in (("en", LATIN), ("ja", CJK)):
        for text in texts:
            want = icu_breaks(text, locale)
            got = engine_breaks(qelshape, text)
            total += len(want | got)
            agree += len(want & got)
            if want != got:
                print("icu %s: %r: only icu %s, only engine %s" % (locale, text, sorted(want - got), sorted(got - want)))
    ratio = agree / total
    print("icu agreement %.3f over %d opportunities" % (ratio, total))
    if ratio < 0.9:
        failures += 1

    for base, text in BIDI:
        want = run(["fribidi", "--nobreak", "--novisual", "--vtol", "--" + base], text + "\n").split()
        got = run([qelshape, "--font", font, "--visual", "--level", "1" if base == "rtl" else "0", text]).split()
        if want != got:
            print("fribidi %s %r:\n  want %s\n  got  %s" % (base, text, " ".join(want), " ".join(got)))
            failures += 1

    text = words(10000, 7)
    for justify in ("none", "allButLast"):
        out = run([qelshape, "--font", font, "--lines", "400", "--size", "12", "--justify", justify, text]).splitlines()
        lines = [l.split() for l in out]
        ends = [int(l[1]) for l in lines]
        if ends[-1] != len(text) or any(int(l[0]) != (int(p[1]) if i else 0) for i, (l, p) in enumerate(zip(lines, [lines[0]] + lines))):
            print("%s: lines do not cover the text" % justify)
            failures += 1
        wide = [l for l in lines if float(l[4]) > 400.0]
        if wide:
            print("%s: %d lines wider than 400 px, first %s" % (justify, len(wide), wide[0]))
            failures += 1
        if justify == "allButLast":
            short = [l for l in lines[:-1] if float(l[4]) != 400.0]
            if short:
                print("allButLast: %d lines not 400 px wide, first %s" % (len(short), short[0]))
                failures += 1
        print("%s: %d lines" % (justify, len(lines)))

    checks = 1 + len(BIDI) + 2
    print("%d passed, %d failed" % (max(checks - failures, 0), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
