#!/usr/bin/env python3
"""A remote script debugger for the debugger's movie table: listens on the
debugger port of loopback and runs a debugging qel on a root movie (with the
debug-enabling tag) that loads one child movie twice and then unloads the
first. With "swf_load_messages" on, the debugger must hear each movie under
an index of its own that it keeps: the root's scripts under index 0, each
child's under the next index with module ids of its own, a description of
each movie as it loads, "ScriptRemoved" for the unloaded child's module, and
all three movies, in index order, when it asks for every description.
Usage: movie_table_peer.py QEL QELPACK ROOT.swf CHILD.swf EXPECTED"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from swf_tags import with_tag_after_first  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from debugger_support import checker, cleanup, ended, listener, own_network, pack_bundle, records, sender, verdict  # noqa: E402

own_network()

QEL, QELPACK, ROOT, CHILD, EXPECTED = sys.argv[1:6]
PORT = 7935
CHILD_LINE = 6  # MovieTableChild.as: trace("child runs")
PASSWORD = "0123456789abcdef0123456789abcdef"
failures, check = checker()


def cstr(b, off):
    end = b.index(b"\0", off)
    return b[off:end].decode("utf-8", "replace"), end + 1


def descriptions(p):
    """The movie records of a SwfInfo payload: (index, id, fields or None)."""
    count, = struct.unpack_from("<H", p, 0)
    off = 2
    out = []
    for _ in range(count):
        index, mid = struct.unpack_from("<II", p, off)
        off += 8
        if mid == 0:
            out.append((index, 0, None))
            continue
        no_debug_file, vm, _zero, swf_size, swd_size, scripts, lines, breaks, port = \
            struct.unpack_from("<BBHIIIIII", p, off)
        off += 28
        path, off = cstr(p, off)
        url, off = cstr(p, off)
        host, off = cstr(p, off)
        pairs, = struct.unpack_from("<I", p, off)
        off += 4 + 8 * pairs
        out.append((index, mid, {"vm": vm, "no_debug_file": no_debug_file, "swf_size": swf_size,
                                 "scripts": scripts, "port": port, "path": path, "url": url, "host": host}))
    check(off == len(p), "SwfInfo: the records fill the payload (%d of %d bytes)" % (off, len(p)))
    return out


def main():
    work = tempfile.mkdtemp(prefix="qel-movie-table-")
    proc = None
    lsock = listener(PORT)
    try:
        root = with_tag_after_first(open(ROOT, "rb").read(), 64, b"\0\0" + PASSWORD.encode() + b"\0")
        child = open(CHILD, "rb").read()
        bundle = pack_bundle(QELPACK, work, {"MovieTable.swf": root, "MovieTableChild.swf": child}, "MovieTable.swf",
                             "com.vexli.qel.tests.movietable")
        # The child beside the content in the bundle.
        for top, _, files in os.walk(bundle):
            if "MovieTable.swf" in files:
                shutil.copy(os.path.join(work, "movies", "MovieTableChild.swf"), top)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
        proc = subprocess.Popen([QEL, "--trace", "--clock", "real", "--frames", "4000", "--end-on-trace", "done",
                                 "--log-dir", os.path.join(work, "logs"), bundle],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        conn, _ = lsock.accept()
        conn.settimeout(60)

        send = sender(conn)
        counts, scripts, removed, infos, traces, confirmed, gone = [], [], [], [], [], [], []
        asked_all = None
        options_set = False
        for mid, p in records(conn, check):
            if mid == 25:  # AwaitingAck
                send(23)
            elif mid == 16:  # BreakAt: the halt of new scripts
                if not options_set:
                    send(28, b"swf_load_messages\0true\0")
                    options_set = True
                send(15)
            elif mid == 20:
                counts.append(struct.unpack_from("<II", p, 0))
            elif mid == 14:
                module, = struct.unpack_from("<I", p, 0)
                name, off = cstr(p, 8)
                _text, off = cstr(p, off)
                scripts.append((module, name, struct.unpack_from("<I", p, off)[0]))
                if len(scripts) == 2:
                    # A breakpoint in the first child, on the line that traces.
                    send(17, struct.pack("<II", 0, CHILD_LINE << 16 | module))
            elif mid == 21:
                removed.append(struct.unpack_from("<I", p, 0)[0])
            elif mid == 19:
                count, = struct.unpack_from("<I", p, 0)
                confirmed.extend(struct.unpack_from("<%dI" % count, p, 4))
            elif mid == 22:
                count, = struct.unpack_from("<I", p, 0)
                gone.append(list(struct.unpack_from("<%dI" % count, p, 4)))
            elif mid == 42:
                infos.append((asked_all is not None, descriptions(p)))
            elif mid == 5:
                text = cstr(p, 0)[0]
                traces.append(text)
                if text == "unloaded":
                    # Every movie's description, in index order.
                    asked_all = len(infos)
                    send(38, struct.pack("<H", 0xFFFF))
                    # One index past the list: a record with movie id 0.
                    send(38, struct.pack("<H", 7))
        conn.close()
        out, err = ended(proc)
        check(proc.returncode == 0, "qel exits 0 (got %s: %s)" % (proc.returncode, err[-400:]))
        expected = open(EXPECTED).read()
        check(out == expected, "the movie's trace (got %r)" % out[:400])
        check(traces == expected.splitlines(), "the debugger hears the trace (got %r)" % traces)

        # Each movie's scripts under its own index; the child's module twice,
        # with different ids.
        check(counts == [(1, 0), (1, 1), (1, 2)], "ScriptCount per movie with its index (got %r)" % counts)
        names = [(os.path.basename(n), i) for _, n, i in scripts]
        check(names == [("MovieTable.as", 0), ("MovieTableChild.as", 1), ("MovieTableChild.as", 2)],
              "Script records with their movie's index (got %r)" % scripts)
        ids = [m for m, _, _ in scripts]
        check(len(set(ids)) == 3 and all(m >= 1 for m in ids), "player module ids differ (got %r)" % ids)
        check(len(ids) == 3 and removed == [ids[1]], "ScriptRemoved for the first child's module (got %r)" % removed)
        # Its breakpoint, confirmed when set, is removed with it.
        if len(ids) == 3:
            where = CHILD_LINE << 16 | ids[1]
            check(confirmed == [where], "the child's breakpoint is confirmed (got %r)" % confirmed)
            check(gone == [[where]], "BreakpointsRemoved with the child's breakpoint (got %r)" % gone)

        # With swf_load_messages (set at the halt of the root's scripts): a
        # description of each child as it registers.
        loads = [d for asked, ds in infos if not asked for d in ds]
        check([d[0] for d in loads] == [1, 2], "SwfInfo on registration for indices 1 and 2 (got %r)" % loads)
        child_size = struct.unpack_from("<I", child, 4)[0]
        for index, mid, f in loads:
            check(mid != 0 and f is not None and f["vm"] == 1 and f["scripts"] == 1 and
                  f["swf_size"] == child_size and f["url"].endswith("MovieTableChild.swf") and
                  f["path"].endswith("MovieTableChild.swf"),
                  "the loading child %d's description (got %r)" % (index, f))
        answers = [ds for asked, ds in infos if asked]
        check(len(answers) == 2, "two answers to GetSwfInfo (got %d)" % len(answers))
        if len(answers) == 2:
            every = answers[0]
            check([d[0] for d in every] == [0, 1, 2], "every movie in index order (got %r)" % every)
            if len(every) == 3:
                r, a, b = every
                check(r[1] != 0 and r[2]["url"].endswith("/MovieTable.swf") and r[2]["scripts"] == 1 and
                      r[2]["swf_size"] == len(root), "the root's description (got %r)" % (r,))
                # The unloaded child keeps its index; a movie object that is
                # gone describes as id 0.
                check(a[1] == 0 or (a[2]["url"].endswith("MovieTableChild.swf") and a[2]["scripts"] == 0),
                      "the unloaded child's description (got %r)" % (a,))
                check(b[1] != 0 and b[2]["scripts"] == 1 and b[1] not in (r[1], a[1]),
                      "the second child's description (got %r)" % (b,))
            check(answers[1] == [(7, 0, None)], "an index without a movie (got %r)" % answers[1])
    finally:
        cleanup(proc, lsock, work)
    verdict(failures, "movie table")


main()
