"""Tags added to movies that qelc wrote, for tests that need a tag qelc does
not write."""
import struct
import zlib


def _body(swf):
    """The movie's bytes after its 8-byte header, inflated, and the offset
    of its frame rate (after the frame rectangle)."""
    sig = swf[:3]
    body = swf[8:]
    if sig == b"CWS":
        body = zlib.decompress(body)
    elif sig != b"FWS":
        raise SystemExit("not a movie qelc wrote")
    nbits = body[0] >> 3
    return body, (5 + 4 * nbits + 7) // 8


def with_tag_after_first(swf, code, payload):
    """The movie (uncompressed) with a long-form tag of that code and
    payload after its first tag."""
    body, rect = _body(swf)
    pos = rect + 4
    code_len = struct.unpack("<H", body[pos:pos + 2])[0]
    length = code_len & 0x3F
    head = 2
    if length == 0x3F:
        length = struct.unpack("<I", body[pos + 2:pos + 6])[0]
        head = 6
    first_end = pos + head + length
    tag = struct.pack("<HI", (code << 6) | 0x3F, len(payload)) + payload
    body = body[:first_end] + tag + body[first_end:]
    return b"FWS" + swf[3:4] + struct.pack("<I", 8 + len(body)) + body


def with_frames(swf, count):
    """The movie (uncompressed) with empty frames added after its first, up
    to count frames in all (qelc writes one)."""
    body, rect = _body(swf)
    if body[-2:] != b"\0\0":
        raise SystemExit("the movie does not end with its end tag")
    frames = struct.unpack("<H", body[rect + 2:rect + 4])[0]
    added = struct.pack("<H", 1 << 6) * (count - frames)
    body = body[:rect + 2] + struct.pack("<H", count) + body[rect + 4:-2] + added + b"\0\0"
    return b"FWS" + swf[3:4] + struct.pack("<I", 8 + len(body)) + body
