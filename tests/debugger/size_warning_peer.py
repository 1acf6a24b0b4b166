#!/usr/bin/env python3
"""A remote script debugger for the too-large warnings: listens on the
debugger port of loopback and runs a debugging qel on a movie of version 9
that draws a filtered strip wider than its picture may be, twice, then at
a size the limit accepts, then wide again, then a cached strip as wide
without filters. The debugger must hear the player's console message 99
("IDS_CONSOLE_WARN_FILTER_TOO_BIG", the runtime's name for its text) once
for the first two draws, again after the accepted size, and never for the
cached strip, each among the movie's own trace lines in order.
Usage: size_warning_peer.py QEL QELPACK MOVIE.swf EXPECTED"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from swf_tags import with_tag_after_first  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from debugger_support import checker, cleanup, ended, listener, own_network, pack_bundle, records, sender, verdict  # noqa: E402

own_network()

QEL, QELPACK, MOVIE, EXPECTED = sys.argv[1:5]
PORT = 7935
PASSWORD = "0123456789abcdef0123456789abcdef"
WARNING = "IDS_CONSOLE_WARN_FILTER_TOO_BIG"
failures, check = checker()


def main():
    work = tempfile.mkdtemp(prefix="qel-size-warning-")
    proc = None
    lsock = listener(PORT)
    try:
        movie = with_tag_after_first(open(MOVIE, "rb").read(), 64, b"\0\0" + PASSWORD.encode() + b"\0")
        bundle = pack_bundle(QELPACK, work, {"SizeWarningMovie.swf": movie}, "SizeWarningMovie.swf",
                             "com.vexli.qel.tests.sizewarning")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
        proc = subprocess.Popen([QEL, "--trace", "--clock", "real", "--frames", "4000", "--end-on-trace", "done",
                                 "--log-dir", os.path.join(work, "logs"), bundle],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        conn, _ = lsock.accept()
        conn.settimeout(60)

        send = sender(conn)
        traces = []
        for mid, p in records(conn, check):
            if mid == 25:  # AwaitingAck
                send(23)
            elif mid == 16:  # BreakAt: the halt of new scripts
                send(15)
            elif mid == 5:  # Trace
                traces.append(p.split(b"\0")[0].decode("utf-8", "replace"))
        conn.close()
        out, err = ended(proc)
        check(proc.returncode == 0, "qel exits 0 (got %s: %s)" % (proc.returncode, err[-400:]))
        expected = open(EXPECTED).read()
        check(out == expected, "the movie's trace (got %r)" % out[:400])
        lines = expected.splitlines()
        want = [WARNING, lines[0], lines[1], WARNING] + lines[2:]
        check(traces == want, "the debugger hears the warnings among the trace (got %r)" % traces)
    finally:
        cleanup(proc, lsock, work)
    verdict(failures, "size warnings")


main()
