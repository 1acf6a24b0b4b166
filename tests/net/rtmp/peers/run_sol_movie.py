#!/usr/bin/env python3
"""Runs a shared-object movie twice in one fresh storage folder and checks
its ".sol" files with the reader of this folder between the runs. With
--with-peer both runs talk to one application peer (the movie is copied
beside "rtmp-port.txt"), and the ".sor" files of remote objects kept on the
device are listed too, each property with its state byte.

Between the runs it also stores, beside the movie's own files, a file of
format version 3 ("legacy3"), one of version 5 ("future"), a truncated
one ("short"), a pipe ("pipe") and a link to /dev/zero ("endless"), which
the second run opens, and temporary files of "save" as flushes killed
before their rename leave them (an hour old: one of the name earlier
versions used, one of the unique form, and one that this runner holds
locked as a live writer would), a fresh one, and an old one of an object
the movie never opens; the temporaries left after each later run are
listed. Files kept under the long-path scheme are moved to where earlier
versions kept them (the key's folder inside the folders of the split name),
which the second run must find and move back. Beside a file "folded.sol"
it stores files for "old/./y" and "new/./z" where earlier versions kept them
(at "#old/y.sol" and "#new/z.sol", as the file system folds "/./"). For a movie whose name holds
"NoStore" the application's storage folder becomes a plain file. The combined output (the two traces and the files' descriptions)
is compared with the expected file.

With --child NAME the movie runs from the scratch folder with a copy of
itself beside it under NAME (two SWFs of one application), and after the
first run a file "legacy.sol" is stored where earlier versions kept the
objects of every SWF of an application ("#SharedObjects/legacy.sol"); a
third run follows.

usage: run_sol_movie.py [--with-peer] [--child NAME] QEL MOVIE EXPECTED OUTDIR [qel options...]
"""
import fcntl
import glob
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_movie_with_peer as peers  # noqa: E402
import sol_file  # noqa: E402


# (name, encoding, the properties: name, value, state byte each).
LAYOUTS = [
    # One coder: "color" refers to the string "red" of "tag", the name "red"
    # to the same entry, "q" to the traits of "p" and its member name "x",
    # "same" to the object "p".
    ("one3", 3, "07 746167 06 07 726564 00"
                "0b 636f6c6f72 06 02 00"
                "02 04 05 00"
                "03 70 0a 0b 01 03 78 04 01 01 00"
                "03 71 0a 01 08 04 02 01 00"
                "09 73616d65 0a 00 00"),
    # A coder per property: each property's references start at 0, names
    # are outside the tables; "c" refers to itself.
    ("each3", 3, "03 61 09 05 01 06 03 78 06 00 00"
                 "03 62 09 05 01 0a 0b 01 03 6e 04 01 01 0a 01 00 04 02 01 00"
                 "03 63 0a 0b 01 05 6d65 0a 00 01 00"),
    # One coder: "again" and the element of "list" are the object "o".
    ("one0", 0, "0001 6f 03 0001 76 00 3ff0000000000000 000009 00"
                "0005 616761696e 07 0000 00"
                "0004 6c697374 0a 00000001 07 0000 00"),
    # A coder per property: the "self" of "loop" is "loop"; as these bytes
    # fit one coder too (where it is "first"), they are read that way.
    ("each0", 0, "0005 6669727374 03 0001 76 00 3ff0000000000000 000009 00"
                 "0004 6c6f6f70 03 0004 6e616d65 02 0004 6c6f6f70 0004 73656c66 07 0000 000009 00"),
]


def shown_value(v, open_=()):
    """repr() of a decoded value with every object's members in name order:
    the order a player writes an object's dynamic members in is its own."""
    if isinstance(v, (dict, list)):
        if id(v) in open_:
            return "{...}" if isinstance(v, dict) else "[...]"
        inner = open_ + (id(v),)
        if isinstance(v, dict):
            return "{" + ", ".join("%r: %s" % (k, shown_value(v[k], inner))
                                   for k in sorted(v, key=str)) + "}"
        return "[" + ", ".join(shown_value(x, inner) for x in v) + "]"
    if isinstance(v, tuple):
        items = [shown_value(x, open_) for x in v]
        return "(" + ", ".join(items) + ("," if len(items) == 1 else "") + ")"
    return repr(v)


def describe(out, lines):
    def line(shown, s):
        if shown.endswith(".sor"):
            props = ", ".join("%s=%s state %d" % (p[0], shown_value(p[1]), p[2]) for p in sorted(s["properties"]))
            return "file %s: name %s flags %d encoding %d properties %s" % (
                shown, s["name"], s["flags"], s["encoding"], props)
        props = ", ".join("%s=%s" % (p[0], shown_value(p[1])) for p in sorted(s["properties"], key=lambda p: p[0]))
        return "file %s: version %d name %s encoding %d properties %s" % (
            shown, s["version"], s["name"], s["encoding"], props)
    lines.extend(sol_file.describe(out, "*.so[lr]", line))
    return lines


def split_path(relative):
    """A relative file as the store names it: bytes of 0x80 and above as
    "H#L", components over 31 characters split from their end."""
    escaped = "".join(c if ord(c) < 0x80 else "%X#%X" % (ord(c) >> 4, ord(c) & 15)
                      for c in relative.encode("utf-8").decode("latin-1"))
    parts = []
    for part in escaped.split("/"):
        pieces = []
        while len(part) > 31:
            take = 30 if pieces else 31
            pieces.insert(0, part[-take:] + ("#" if pieces else ""))
            part = part[:-take]
        if pieces:
            part += "#/" + "/".join(pieces)
        if part:
            parts.append(part)
    return "/".join(parts)


def chunk3(path):
    """The unshortened path a long-path file holds, or None."""
    data = open(path, "rb").read()
    at = 0
    while at + 2 <= len(data):
        head = struct.unpack(">H", data[at:at + 2])[0]
        at += 2
        length = head & 63
        if length == 63:
            length = struct.unpack(">I", data[at:at + 4])[0]
            at += 4
        if head >> 6 == 3:
            n = struct.unpack(">H", data[at:at + 2])[0]
            return data[at + 2:at + 2 + n].decode("utf-8")
        at += length
    return None


def move_long_paths_back(out):
    """Moves each file of the long-path scheme to where earlier versions
    kept it: its key's folder inside the folders of the split name rather
    than in the object's folder. The next run must find it there and move
    it back. Answers how many were moved."""
    moved = 0
    for path in glob.glob(os.path.join(out, "data", "**", "##*", "*.so[lr]"), recursive=True):
        relative = chunk3(path)
        if relative is None or "/Local Store/" not in path:
            continue
        root = path[:path.rindex("/Local Store/") + len("/Local Store")]
        key_folder = os.path.dirname(path)
        earlier = os.path.join(os.path.dirname(os.path.join(root, split_path(relative))),
                               os.path.basename(key_folder))
        # Too deep for a path: earlier versions could not store it.
        if earlier == key_folder or len(earlier.encode("utf-8")) > 4000:
            continue
        os.makedirs(earlier, exist_ok=True)
        os.rename(path, os.path.join(earlier, os.path.basename(path)))
        moved += 1
    return moved


def main():
    args = sys.argv[1:]
    with_peer = args[0] == "--with-peer"
    if with_peer:
        args = args[1:]
    child = None
    if args[0] == "--child":
        child, args = args[1], args[2:]
    qel, movie, expected, out = args[:4]
    options = args[4:]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    if child:
        copy = os.path.join(out, os.path.basename(movie))
        shutil.copyfile(movie, copy)
        shutil.copyfile(movie, os.path.join(out, child))
        movie = copy
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
    peer, port = peers.start_app_peer(out) if with_peer else (None, 0)
    lines = []
    ok = True
    runs = 2
    run = 0
    temporaries = None
    held = None
    while run < runs:
        run += 1
        try:
            if with_peer:
                r = peers.run_copied_movie(qel, movie, out, options, {"rtmp-port.txt": port}, env)
            else:
                r = subprocess.run([qel, "--trace"] + options + [movie], capture_output=True, text=True, timeout=60,
                                   env=env)
        except BaseException:
            if peer:
                peers.stop_peer(peer)
            raise
        ok = ok and r.returncode == 0
        lines.append("run %d:" % run)
        lines.extend(r.stdout.splitlines())
        if r.returncode != 0:
            lines.append("status %d: %s" % (r.returncode, r.stderr))
        describe(out, lines)
        if temporaries:
            lines.append("temporaries: " + " ".join(sorted(n for n in os.listdir(temporaries) if "xx" in n)))
        if run == 1 and "NoStore" in os.path.basename(movie):
            # No storage root can be made: the folder is a plain file.
            for store in glob.glob(os.path.join(out, "data", "**", "Local Store"), recursive=True):
                shutil.rmtree(store)
                open(store, "w").close()
                lines.append("the storage folder is now a plain file")
        if run == 1:
            moved = move_long_paths_back(out)
            if moved:
                lines.append("long-path files moved to the earlier layout: %d" % moved)
        if run == 1 and child:
            stores = glob.glob(os.path.join(out, "data", "**", "Local Store", "#SharedObjects"), recursive=True)
            if stores:
                sol_file.write(os.path.join(stores[0], "legacy.sol"), "legacy",
                               [("answer", 42.0), ("from", "earlier")])
                runs = 3
        if run == 1:
            # Files where earlier versions filed "old/./y" and "new/./z": the
            # file system folded their "/./", so they lie where "old/y" and
            # "new/z" are filed.
            files = glob.glob(os.path.join(out, "data", "**", "folded.sol"), recursive=True)
            if files:
                for name in ["old/./y", "new/./z"]:
                    folded = "#" + name.replace("/./", "/") + ".sol"
                    path = os.path.join(os.path.dirname(files[0]), folded)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    sol_file.write(path, name, [("kept", "since before")])
                    lines.append("stored %s for %s" % (folded, name))
            files = glob.glob(os.path.join(out, "data", "**", "save.sol"), recursive=True)
            if files:
                folder = os.path.dirname(files[0])
                sol_file.write(os.path.join(folder, "legacy3.sol"), "legacy3", [("answer", 42.0)], version=3)
                sol_file.write(os.path.join(folder, "future.sol"), "future", [("answer", 42.0)], version=5)
                sol_file.write(os.path.join(folder, "short.sol"), "short", [("answer", 42.0)])
                with open(os.path.join(folder, "short.sol"), "r+b") as f:
                    f.truncate(20)
                # No plain file: a pipe nobody writes and a link to an
                # endless device.
                os.mkfifo(os.path.join(folder, "pipe.sol"))
                os.symlink("/dev/zero", os.path.join(folder, "endless.sol"))
                old = time.time() - 3600
                for name in ["save.sxx", "save.sxx.Stale1", "save.sxx.Held01", "never.sxx.Stale2",
                             "save.sxx.Fresh1"]:
                    path = os.path.join(folder, name)
                    with open(path, "wb") as f:
                        f.write(b"\x00\xbf partial")
                    if name != "save.sxx.Fresh1":
                        os.utime(path, (old, old))
                held = open(os.path.join(folder, "save.sxx.Held01"), "rb")
                fcntl.flock(held, fcntl.LOCK_EX)
                temporaries = folder
            # Data sections in both layouts, read by the second run and read
            # again after its flush by a third.
            files = glob.glob(os.path.join(out, "data", "**", "layouts.sol"), recursive=True)
            if files:
                folder = os.path.dirname(files[0])
                for name, encoding, section in LAYOUTS:
                    sol_file.write(os.path.join(folder, name + ".sol"), name, [], encoding=encoding,
                                   section=bytes.fromhex(section.replace(" ", "")))
                runs = 3
    if peer:
        peers.stop_peer(peer)
    if held:
        held.close()
    got = "\n".join(lines) + "\n"
    want = open(expected).read()
    if not ok or got != want:
        sys.stdout.write("--- expected\n" + want + "--- got\n" + got)
        sys.exit(1)


if __name__ == "__main__":
    main()
