#!/usr/bin/env python3
"""Decrypts a database file written by the page codec into a plain file the
sqlite3 shell reads, independently of the runtime: each page holds its
content encrypted with AES-128 in counter mode (a 16-bit little-endian
counter in bytes 4 and 5 of the counter block), a CBC-MAC check value of
the plain content under the first counter block, and the counter block in
plain text, in its last 32 bytes; bytes 16 to 23 of page 1 stay plain.
Usage: decode_page_codec.py KEY_HEX IN OUT   (exit 1 when a page fails its check)"""
import sys
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from tool_usage import check_arguments  # noqa: E402

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def main():
    check_arguments("decode_page_codec.py KEY_HEX IN OUT", len(sys.argv) == 4)
    key = bytes.fromhex(sys.argv[1])
    data = open(sys.argv[2], "rb").read()
    page_size = int.from_bytes(data[16:18], "big")
    if page_size == 1:
        page_size = 65536
    reserved = data[20]
    usable = page_size - reserved
    assert reserved >= 32 and usable % 16 == 0, "not in the encrypted format"
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    aes = lambda block: enc.update(block)
    out = bytearray()
    for index in range(len(data) // page_size):
        page = bytearray(data[index * page_size:(index + 1) * page_size])
        counter = bytearray(page[usable + 16:usable + 32])
        first = bytes(counter)
        n = usable + 16
        stream = bytearray()
        while len(stream) < n:
            stream += aes(bytes(counter))
            counter[4] = (counter[4] + 1) & 255
            if counter[4] == 0:
                counter[5] = (counter[5] + 1) & 255
        for i in range(n):
            if index == 0 and 16 <= i < 24:
                continue
            page[i] ^= stream[i]
        x = aes(first)
        for i in range(0, usable, 16):
            x = aes(bytes(a ^ b for a, b in zip(page[i:i + 16], x)))
        if x != bytes(page[usable:usable + 16]):
            print("page %d fails its check" % (index + 1), file=sys.stderr)
            return 1
        out += page
    open(sys.argv[3], "wb").write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
