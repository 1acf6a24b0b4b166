#!/usr/bin/env python3
"""Answers host-name conversion questions with Python's own IDNA codec, the
independent reference of the conversion tests. Each input line is a mode and
the text as hexadecimal UTF-16 units (or, for D, ASCII bytes):
  A  ToASCII of one label       -> the ASCII label
  N  preparation of one label   -> the prepared code points in hex
  P  Punycode of the text       -> the encoded text
  D  Punycode decoding          -> the code points in hex
  U  ToUnicode of one label     -> the code points in hex
A failure prints "!"."""
import encodings.idna as idna
import sys
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from tool_usage import check_arguments  # noqa: E402



def units(fields):
    data = b''.join(int(f, 16).to_bytes(2, 'little') for f in fields)
    return data.decode('utf-16-le', 'surrogatepass')


def points(text):
    return ' '.join('%X' % ord(c) for c in text)


def answer(mode, fields):
    if mode == 'D':
        return points(bytes(int(f, 16) for f in fields).decode('punycode'))
    text = units(fields)
    if mode == 'A':
        return idna.ToASCII(text).decode('ascii')
    if mode == 'N':
        return points(idna.nameprep(text))
    if mode == 'P':
        return text.encode('punycode').decode('ascii')
    if mode == 'U':
        return points(idna.ToUnicode(text))
    raise ValueError(mode)


def main(source, target):
    with open(source) as inp, open(target, 'w') as out:
        for line in inp:
            fields = line.split()
            try:
                result = answer(fields[0], fields[1:])
            except Exception:
                result = '!'
            out.write(result + '\n')


if __name__ == '__main__':
    check_arguments("idna_reference.py SOURCE TARGET", len(sys.argv) == 3)
    main(sys.argv[1], sys.argv[2])
