"""Reads and writes ".sol" files of local shared objects, written from the
file format: chunk 2 ("TCSO", format version, the flag word from version 4
on, the name, the data section: encoding u32, then name, value and state
byte per property, AMF0 or AMF3 by the encoding, one coder for the whole
section) and the optional chunk 3
(the unshortened path)."""
import glob
import struct
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import amf0  # noqa: E402
import amf3  # noqa: E402


def read(path, legacy=False):
    """`legacy`: a file of the legacy engine, whose data object is entry 0
    of the AMF0 reference table and whose values are always AMF0 (the word
    after the name, "encoding" here, is its object's version: the server's
    for a remote object kept on the device)."""
    data = open(path, "rb").read()
    at = 0
    head = struct.unpack(">H", data[at:at + 2])[0]
    at += 2
    tag, length = head >> 6, head & 63
    if length == 63:
        length = struct.unpack(">I", data[at:at + 4])[0]
        at += 4
    if tag != 2 or at + length > len(data):
        raise ValueError("not an object chunk")
    end = at + length
    magic, version = struct.unpack(">IH", data[at:at + 6])
    at += 6
    if magic != 0x5443534F or version not in (2, 3, 4):
        raise ValueError("not a shared object file")
    flags = 0
    if version >= 4:
        flags = struct.unpack(">I", data[at:at + 4])[0]
        at += 4
    n = struct.unpack(">H", data[at:at + 2])[0]
    name = data[at + 2:at + 2 + n].decode("utf-8")
    at += 2 + n
    encoding = struct.unpack(">I", data[at:at + 4])[0]
    at += 4
    props = []
    # One coder for the whole section: its reference tables are shared by
    # every property, and AMF3 names are entries of its string table.
    if encoding > 2 and not legacy:
        r = amf3.Reader(data[:end], at, undefined=amf0.UNDEFINED)
        while r.at < end:
            key = r.string()
            value = r.value()
            props.append((key, value, r.take(1)[0]))
    else:
        r = amf0.Reader(data[:end], at)
        if legacy:
            r.objects.append("<data>")
        while r.at < end:
            key = r.utf()
            if data[r.at] == 9:
                break
            value = r.value()
            props.append((key, value, r.take(1)[0]))
    return {"version": version, "flags": flags, "name": name, "encoding": encoding, "properties": props,
            "trailing": len(data) - end}


def write(path, name, props, version=4, encoding=0, section=None):
    """AMF0 properties (name, value) with a coder each, or, given `section`,
    those bytes as the properties."""
    body = struct.pack(">IH", 0x5443534F, version)
    if version >= 4:
        body += struct.pack(">I", 0)
    nb = name.encode("utf-8")
    body += struct.pack(">H", len(nb)) + nb + struct.pack(">I", encoding)
    if section is not None:
        body += section
    for key, value in props:
        kb = key.encode("utf-8")
        body += struct.pack(">H", len(kb)) + kb + amf0.encode(value) + b"\x00"
    with open(path, "wb") as f:
        f.write(struct.pack(">HI", 0x00BF, len(body)) + body)


def describe(out, pattern, line):
    """One line per file matching `pattern` under the storage folder
    out/data, in name order: line(shown path, what read() found), or why it
    could not be read; what is no plain file is left out. The path is shown
    from the storage root on (the application's folder and the store's
    random name vary)."""
    lines = []
    for path in sorted(glob.glob(os.path.join(out, "data", "**", pattern), recursive=True)):
        if not os.path.isfile(path):
            continue
        rel = os.path.relpath(path, os.path.join(out, "data"))
        shown = rel[rel.index("Local Store"):] if "Local Store" in rel else rel
        try:
            lines.append(line(shown, read(path)))
        except Exception as e:  # noqa: BLE001
            lines.append("file %s: unreadable (%s)" % (shown, e))
    return lines
