#!/usr/bin/python3
# Writes the trace GlobalizationIcu.as must give, from ICU itself (PyICU):
# the same formatters, collators and case mappings built with the same
# settings. With --check FILE it compares instead and prints the difference.
import calendar
import difflib
import functools
import sys

import icu

LOCALES = ["en-US", "de-DE", "fr-FR", "ja-JP", "ar-EG"]
NUMBERS = [0, -1234567.891, 0.5, 1234.5678, 1e15, -0.25]
PAIRS = [("a", "B"), ("a", "A"), ("côte", "coté"), ("cote", "côte"), ("ä", "b"), ("file9", "file10"),
         ("Ａ", "A"), ("", "x"), ("ß", "ss"), ("あ", "ア")]
WORDS = ["zebra", "Äpfel", "apple", "côte", "cote", "Côte", "coté", "Bär", "bar", "file10", "file9", "ñu", "nu",
         "が", "か"]
S = icu.DecimalFormatSymbols
lines = []


def out(l, what, value):
    lines.append("%s | %s | %s" % (l, what, value))


def zero_of(fmt):
    z = fmt.format(0)
    return ord(z) if len(z) == 1 else 0


def substitute(text, default_zero, zero):
    return "".join(chr(zero + ord(c) - default_zero) if default_zero <= ord(c) < default_zero + 10 else c
                   for c in text)


def grouping_pattern(fmt):
    g, s = fmt.getGroupingSize(), fmt.getSecondaryGroupingSize()
    return "%d;%s*" % (g, "%d;" % s if s > 0 else "")


def numbers(l, loc):
    n = icu.NumberFormat.createInstance(loc)
    sym = n.getDecimalFormatSymbols()
    out(l, "number locale", l + " noError")
    out(l, "number symbols", " ".join([sym.getSymbol(S.kDecimalSeparatorSymbol),
                                       sym.getSymbol(S.kGroupingSeparatorSymbol),
                                       sym.getSymbol(S.kMinusSignSymbol), grouping_pattern(n),
                                       str(n.getMaximumFractionDigits()), str(zero_of(n))]))
    for i, v in enumerate(NUMBERS):
        out(l, "formatNumber #%d" % i, n.format(float(v)))
    out(l, "formatInt -42", n.format(-42))
    out(l, "formatUint 4000000000", n.format(4000000000))
    n.setMaximumFractionDigits(2)
    n.setMinimumFractionDigits(2)
    out(l, "2 digits, trailing zeros", n.format(1234.5) + " " + n.format(-0.004))
    n.setGroupingUsed(False)
    out(l, "no grouping", n.format(1234567.5))
    n.setGroupingUsed(True)
    n.setGroupingSize(3)
    n.setSecondaryGroupingSize(2)
    out(l, "grouping 3;2;*", n.format(123456789.0))
    n.setSecondaryGroupingSize(3)
    out(l, "grouping 3;*", n.format(123456789.0))
    default_zero = zero_of(icu.NumberFormat.createInstance(loc))
    zero = 48 if l == "ar-EG" else 1632
    out(l, "digits", "%d %s noError" % (zero, substitute(n.format(1234.5), default_zero, zero)))


def currency(l, loc):
    c = icu.NumberFormat.createCurrencyInstance(loc)
    c.setRoundingIncrement(0)
    iso = c.getCurrency()
    symbol = c.getDecimalFormatSymbols().getSymbol(S.kCurrencySymbol)
    digits = c.getMaximumFractionDigits()
    c.setMinimumFractionDigits(digits)

    def shown(text):
        sym = c.getDecimalFormatSymbols()
        sym.setSymbol(S.kCurrencySymbol, text)
        c.setDecimalFormatSymbols(sym)
        c.setRoundingIncrement(0)

    out(l, "currency", "%s %s %d" % (iso, symbol, digits))
    shown(symbol)
    out(l, "currency symbol", c.format(-1234.5) + " | " + c.format(1234.5))
    shown(iso)
    out(l, "currency code", c.format(-1234.5) + " | " + c.format(0.5))
    shown(symbol)
    out(l, "currency symbol again", c.format(99.0))


STYLES = {"long": icu.DateFormat.kLong, "medium": icu.DateFormat.kMedium, "short": icu.DateFormat.kShort,
          "none": icu.DateFormat.kNone}


def dates(l, loc):
    gmt = icu.TimeZone.getGMT()
    when = float(calendar.timegm((2024, 2, 29, 13, 5, 9)))
    for d, t in [("long", "long"), ("medium", "short"), ("short", "none"), ("none", "medium")]:
        f = icu.DateFormat.createDateTimeInstance(STYLES[d], STYLES[t], loc)
        f.setTimeZone(gmt)
        out(l, "date %s/%s" % (d, t), f.format(when) + " | " + f.toPattern())
    f = icu.SimpleDateFormat("EEEE d MMMM yyyy HH:mm:ss", loc)
    f.setTimeZone(gmt)
    out(l, "date pattern", f.format(when) + " noError")
    out(l, "date 1601", f.format(float(calendar.timegm((1601, 1, 1, 0, 0, 0)))))
    sym = icu.DateFormatSymbols(loc)
    out(l, "months", ",".join(sym.getMonths(S_D.STANDALONE, S_D.WIDE)))
    out(l, "months format", ",".join(sym.getMonths(S_D.FORMAT, S_D.WIDE)))
    out(l, "months short", ",".join(sym.getMonths(S_D.FORMAT, S_D.ABBREVIATED)))
    out(l, "weekdays", ",".join(sym.getWeekdays(S_D.FORMAT, S_D.WIDE)[1:]))
    out(l, "weekdays abbreviated", ",".join(sym.getWeekdays(S_D.FORMAT, S_D.ABBREVIATED)[1:]))
    out(l, "weekdays short", ",".join(sym.getWeekdays(S_D.STANDALONE, S_D.NARROW)[1:]))
    out(l, "first weekday", icu.Calendar.createInstance(loc).getFirstDayOfWeek() - 1)


S_D = icu.DateFormatSymbols


def fold_width(s):
    return "".join(chr(ord(c) - 0xFF01 + 0x21) if 0xFF01 <= ord(c) <= 0xFF5E else " " if c == "\u3000" else c
                   for c in s)


def collator(loc, case=False, marks=False, numeric=False, width=False):
    c = icu.Collator.createInstance(loc)
    c.setAttribute(icu.UCollAttribute.STRENGTH,
                   icu.UCollAttributeValue.PRIMARY if marks else
                   icu.UCollAttributeValue.SECONDARY if case else icu.UCollAttributeValue.TERTIARY)
    c.setAttribute(icu.UCollAttribute.CASE_LEVEL,
                   icu.UCollAttributeValue.ON if marks and not case else icu.UCollAttributeValue.OFF)
    c.setAttribute(icu.UCollAttribute.NUMERIC_COLLATION,
                   icu.UCollAttributeValue.ON if numeric else icu.UCollAttributeValue.OFF)

    def compare(a, b):
        if not a or not b:
            return 0 if not a and not b else -1 if not a else 1
        if width:
            a, b = fold_width(a), fold_width(b)
        r = c.compare(a, b)
        return -1 if r < 0 else 1 if r > 0 else 0
    return compare


def collation(l, loc):
    cmp = collator(loc)
    out(l, "sorting", " ".join(str(cmp(a, b)) for a, b in PAIRS))
    out(l, "sorted", " ".join(sorted(WORDS, key=functools.cmp_to_key(cmp))))
    cmp = collator(loc, numeric=True)
    out(l, "numeric", " ".join(str(cmp(a, b)) for a, b in PAIRS))
    cmp = collator(loc, case=True)
    out(l, "ignore case", " ".join(str(cmp(a, b)) for a, b in PAIRS))
    cmp = collator(loc, case=True, marks=True, width=True)
    out(l, "matching", " ".join(str(cmp(a, b)) for a, b in PAIRS))


def cases(l, loc):
    out(l, "upper", str(icu.UnicodeString("straße ǆ istanbul ﬁ").toUpper(loc)))
    out(l, "lower", str(icu.UnicodeString("İSTANBUL ÄÖÜ ΣΑΣ").toLower(loc)))


for name in LOCALES:
    loc = icu.Locale(name.replace("-", "_"))
    numbers(name, loc)
    currency(name, loc)
    dates(name, loc)
    collation(name, loc)
    cases(name, loc)

text = "\n".join(lines) + "\n"
if len(sys.argv) == 3 and sys.argv[1] == "--check":
    with open(sys.argv[2], encoding="utf-8") as f:
        have = f.read()
    if have != text:
        sys.stdout.writelines(difflib.unified_diff(have.splitlines(True), text.splitlines(True), "expected", "ICU"))
        sys.exit(1)
else:
    sys.stdout.write(text)
