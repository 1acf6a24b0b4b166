#!/usr/bin/env python3
"""A remote script debugger for the tests: listens on the debugger port of
loopback, runs a debugging qel on a movie with the debug-enabling tag, and
drives the session: a breakpoint on a line, continue, the halt there, the
frame's locals, a member of this, a step over, continue, and the trace.
Then the bad cases: forged and stale object ids, a peer that closes while
the player is halted (after longer than the script time limit), a record length the player refuses, no debugger.
Then each further movie (third-party movies that trace their results and end
with "-- end NAME --") is played twice with the debug-enabling tag: once with
no debugger listening (every frame runs hooked in the interpreter) and once
with this debugger connected, setting no breakpoint (frames run in their fast
forms, typed bodies included); both runs must trace the same text.
Usage: debugger_peer.py QEL QELPACK MOVIE.swf SOURCE.as EXPECTED [MOVIE.swf...]"""
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from swf_tags import with_frames, with_tag_after_first  # noqa: E402
from png_read import read_png  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from debugger_support import cleanup, ended, listener as shared_listener, own_network, pack_bundle  # noqa: E402

own_network()

QEL, QELPACK, MOVIE, SOURCE, EXPECTED = sys.argv[1:6]
FORMS = sys.argv[6:]
PORT = 7935
PASSWORD = "0123456789abcdef0123456789abcdef"
LISTEN_PORT = 7936  # the player's own port in listen mode
LISTEN = "<key>incomingDebugPort</key><string>%d</string>" % LISTEN_PORT
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)
    return cond


def with_debug_tag(swf, password):
    """The movie with the debug-enabling tag (two reserved bytes and the
    password text) after its first tag."""
    return with_tag_after_first(swf, 64, b"\0\0" + password.encode() + b"\0")


def cstr(b, off):
    end = b.index(b"\0", off)
    return b[off:end].decode("utf-8", "replace"), end + 1


def variables(b, off):
    """Variable records from off to the end: (parent, name, type, flags, value)."""
    out = []
    while off < len(b):
        parent, = struct.unpack_from("<I", b, off)
        name, off = cstr(b, off + 4)
        typ, flags = struct.unpack_from("<HI", b, off)
        off += 6
        value = None
        if typ in (0, 2):
            value, off = cstr(b, off)
        elif typ == 1:
            value = b[off]
            off += 1
        elif typ in (3, 4, 18):
            oid, = struct.unpack_from("<I", b, off)
            desc, off = cstr(b, off + 12)
            value = (oid, desc)
        out.append((parent, name, typ, flags, value))
    return out


class Session:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""
        self.traces = []
        self.closed = False
        self.hold = False  # AwaitingAck returned to the caller, not answered
        self.raw = False  # Trace records returned to the caller too

    def send(self, mid, payload=b""):
        self.sock.sendall(struct.pack("<II", len(payload), mid) + payload)

    def read(self):
        """The next record other than Trace and AwaitingAck (which are kept
        and answered); None once the player closes."""
        while True:
            while len(self.buf) >= 8:
                length, mid = struct.unpack_from("<II", self.buf, 0)
                if len(self.buf) < 8 + length:
                    break
                payload = self.buf[8:8 + length]
                self.buf = self.buf[8 + length:]
                if mid == 25 and not self.hold:
                    self.send(23)
                    continue
                if mid == 5:
                    self.traces.append(cstr(payload, 0)[0])
                    if not self.raw:
                        continue
                return mid, payload
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return None
            if not chunk:
                self.closed = True
                return None
            self.buf += chunk

    def expect(self, wanted, until=None):
        """Reads up to the first record of id wanted (and, with until, one
        whose payload passes it)."""
        while True:
            r = self.read()
            if r is None:
                return None
            if r[0] == wanted and (until is None or until(r[1])):
                return r[1]
            self.seen.append(r)

    seen = []

    def frame(self, depth=0):
        self.send(26, struct.pack("<I", depth))
        p = self.expect(31)
        if p is None or struct.unpack_from("<I", p, 0)[0] == 0xFFFFFFFF:
            return None
        return {v[1]: v for v in variables(p, 8)}

    def get(self, parent, name, flags):
        self.send(25, struct.pack("<I", parent) + name.encode() + b"\0" + struct.pack("<I", flags))
        p = self.expect(30)
        return variables(p, 0) if p is not None else None


def pack(work, movie_bytes, info=""):
    return pack_bundle(QELPACK, work, {"DebuggerMovie.swf": movie_bytes}, "DebuggerMovie.swf",
                       "com.vexli.qel.tests.debugger", info)


def start(work, bundle, end="done", extra=()):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    return subprocess.Popen([QEL, "--trace", "--clock", "real", "--frames", "400", "--end-on-trace", end,
                             "--log-dir", os.path.join(work, "logs")] + list(extra) + [bundle],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)


def listener():
    return shared_listener(PORT)


def finish(proc, what):
    try:
        out, err = proc.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        check(False, what + ": qel ends")
        return ""
    check(proc.returncode == 0, "%s: qel exits 0 (got %d: %s)" % (what, proc.returncode, err[-400:]))
    # A debugging player adds the stack to the error's report.
    out = "".join(line for line in out.splitlines(True) if not line.startswith("\tat "))
    check(out == expected, "%s: the movie's trace (got %r)" % (what, out[:600]))
    return out


expected = open(EXPECTED).read()
expected_lines = expected.splitlines()
source_lines = open(SOURCE).read().splitlines()
BREAK = next(i + 1 for i, l in enumerate(source_lines) if "// BREAK" in l)
STEP = next(i + 1 for i, l in enumerate(source_lines) if "// STEP" in l)
movie = with_debug_tag(open(MOVIE, "rb").read(), PASSWORD)
plain_movie = movie if movie[:1] == b"F" else b"F" + movie[1:8] + zlib.decompress(movie[8:])
compressed = b"C" + plain_movie[1:8] + zlib.compress(plain_movie[8:])


def logs(work):
    """The text of the host's logs of a run."""
    text = ""
    for root, _, files in os.walk(os.path.join(work, "logs")):
        for name in sorted(files):
            with open(os.path.join(root, name), errors="replace") as f:
                text += f.read()
    return text


def session(scenario):
    work = tempfile.mkdtemp(prefix="qel-debugger-")
    lsock = listener()
    proc = None
    try:
        bundle = pack(work, movie)
        if scenario == "absent":
            lsock.close()
            lsock = None
            finish(start(work, bundle), "no debugger")
            return
        if scenario == "untagged":
            # Content without the debug-enabling tag never connects, even
            # in debugger mode with a debugger listening.
            finish(start(work, pack(work + "/u", open(MOVIE, "rb").read())), "no debug tag")
            check(not select.select([lsock], [], [], 0.5)[0], "no debug tag: the player never connects")
            return
        if scenario == "listen-cancelled":
            # Listen mode with the dialog cancelled: the movie runs unconnected.
            finish(start(work, pack(work + "/l", movie, LISTEN)), "listen mode, cancelled")
            check("dismissed with button index 0" in logs(work).replace("dissmissed", "dismissed"), "listen mode, cancelled: the dialog is cancelled (%r)" % logs(work)[-600:])
            return
        if scenario == "listen":
            # Listen mode: the player waits for the debugger on the
            # descriptor's incoming port; the debugger connects to it.
            lsock.close()
            lsock = None
            proc = start(work, pack(work + "/l", movie, LISTEN), extra=("--debugger-answer", "wait"))
            conn = None
            for _ in range(120):
                try:
                    conn = socket.create_connection(("127.0.0.1", LISTEN_PORT), timeout=5)
                    break
                except OSError:
                    time.sleep(0.5)
            check(conn is not None, "listen mode: the player accepts a debugger")
            if conn is None:
                return
        elif scenario == "prompt":
            # The descriptor's debug host refuses: the player asks its user
            # for a host, and the answer names this debugger.
            proc = start(work, pack(work + "/p", compressed, "<key>DebugHost</key><string>127.0.0.2</string>"),
                         extra=("--debugger-answer", "127.0.0.1"))
            conn, _ = lsock.accept()
        else:
            proc = start(work, bundle)
            conn, _ = lsock.accept()
        conn.settimeout(60)
        s = Session(conn)
        s.seen = []
        version = s.expect(26)
        check(version is not None and len(version) == 5 and version[4] == 4, "Version comes first, pointer width 4")
        params = {}
        while len(params) < 2:
            p = s.expect(12)
            if p is None:
                break
            name, off = cstr(p, 0)
            params[name] = cstr(p, off)[0]
        check(params.get("movie", "").endswith("DebuggerMovie.swf"), "the movie parameter (%r)" % params)
        check(params.get("password") == PASSWORD, "the password parameter")
        script = s.expect(14, lambda p: cstr(p, 8)[0].endswith("DebuggerMovie.as"))
        check(script is not None, "the movie's source file is announced")
        module = struct.unpack_from("<I", script, 0)[0] if script else 0
        first = s.expect(16)
        check(first is not None, "the player halts once the debugger is there")
        if scenario == "close":
            # Longer than the script time limit (15 s): a held script does
            # not run out of time.
            time.sleep(16)
            conn.close()
            finish(proc, "peer closes while halted")
            return
        if scenario in ("exit", "terminate"):
            # Exit drops the connection; with its flag set it also ends the
            # application through its own exit, and the client is told the
            # player can do that.
            s.send(27, b"can_terminate\0")
            opt = s.expect(32)
            check(opt is not None and cstr(opt, cstr(opt, 0)[1])[0] == "true", "%s: can_terminate is true" % scenario)
            s.send(13, b"\1" if scenario == "terminate" else b"")
            check(s.read() is None and s.closed, "%s: the player closes the connection" % scenario)
            if scenario == "exit":
                finish(proc, "exit without terminating")
                return
            out, err = ended(proc)
            # The exit is asked for while the player is held; a slow build may
            # still run a frame before the host ends the run, never the whole movie.
            check(proc.returncode == 0 and out.startswith(expected_lines[0] + "\n") and expected.startswith(out)
                  and "done" not in out,
                  "terminate: the application ends early (%d, %r)" % (proc.returncode, out[-300:]))
            check("application exit 0" in logs(work), "terminate: through the application's exit (%r)" % logs(work)[-300:])
            return
        if scenario == "refused":
            s.send(99, b"\1\2\3")  # unknown: ignored
            s.send(27, b"can_call_functions\0")
            opt = s.expect(32)
            check(opt is not None and cstr(opt, cstr(opt, 0)[1])[0] == "true", "an unknown id is ignored; the next record is answered")
            # A call or an operator the player does not evaluate still gets its reply.
            s.send(52, struct.pack("<IB", 77, 3) + b"number\x001\x00Object\x00\x00")
            op = s.expect(57)
            check(op is not None and struct.unpack_from("<I", op, 0)[0] == 77, "the operator request is answered")
            # Requests the player has nothing for still get their replies: no
            # constant pool, no functions of an unknown module, and watches
            # on an id that names no object of this stop refused.
            for mid, body, reply, want in (
                    (39, struct.pack("<H", 0), 43, struct.pack("<HI", 0, 0)),
                    (40, struct.pack("<II", module + 50, 0), 45, struct.pack("<II", module + 50, 0)),
                    (29, struct.pack("<H", 9) + b"count\0" + struct.pack("<HH", 2, 5), 33,
                     struct.pack("<HHHHHH", 0, 0, 0, 2, 5, 9) + b"count\0"),
                    (30, struct.pack("<H", 9) + b"count\0", 33, struct.pack("<HHHHHH", 0, 0, 0, 0, 0, 9) + b"count\0"),
                    (49, struct.pack("<I", 9) + b"count\0" + struct.pack("<HH", 2, 5), 55,
                     struct.pack("<HHHHHI", 0, 0, 0, 2, 5, 9) + b"count\0"),
                    (50, struct.pack("<I", 9) + b"count\0", 55, struct.pack("<HHHHHI", 0, 0, 0, 0, 0, 9) + b"count\0")):
                s.send(mid, body)
                got = s.expect(reply)
                check(got == want, "request %d answered with %r (got %r)" % (mid, want, got))
            # Options: names and boolean words ignore case; unknown names read "undefined".
            for mid, body, want in ((28, b"BREAK_ON_FAULT\0On\0", "true"), (28, b"break_on_fault\0yes\0", "false"),
                                    (28, b"script_timeout\090000\0", "60000"), (28, b"astrace\x003\x00", "undefined"),
                                    (27, b"trace\0", "3"), (28, b"trace\09\0", "3"), (28, b"astrace\x000\x00", "undefined"),
                                    (28, b"script_timeout\x000\x00", "15000"), (27, b"no_such_option\0", "undefined"),
                                    (27, b"disable_script_stuck\0", "false"), (28, b"disable_script_stuck\0on\0", "false"),
                                    (27, b"disable_script_stuck_dialog\0", "false"),
                                    (28, b"DISABLE_SCRIPT_STUCK_DIALOG\0True\0", "true"),
                                    (27, b"disable_script_stuck_dialog\0", "true")):
                s.send(mid, body)
                opt = s.expect(32)
                got = cstr(opt, cstr(opt, 0)[1])[0] if opt else None
                check(got == want, "option %r answers %r (got %r)" % (body, want, got))
            conn.sendall(struct.pack("<II", 0x80000000, 17))
            finish(proc, "a refused record length")
            conn.close()
            return
        if scenario == "late":
            # No breakpoint at first: the frames run in their fast forms.
            # Held at its first frame's acknowledgement, the player takes a
            # breakpoint while it runs and stops there on a later frame.
            s.hold = True
            s.send(15)
            while s.expect(25) is not None and not s.traces:
                s.send(23)
            location = (BREAK << 16) | module
            s.send(17, struct.pack("<II", 0, location))
            bp = s.expect(19, lambda p: struct.unpack_from("<I", p, 0)[0] == 1)
            check(bp is not None, "a breakpoint set while the player runs is confirmed")
            s.hold = False
            s.send(23)
            at = s.expect(16)
            check(at is not None and struct.unpack_from("<I", at, 0)[0] == location,
                  "the player stops at a breakpoint set while it ran")
            stack = s.expect(27)
            names = []
            if stack is not None:
                off = 8
                for _ in range(struct.unpack_from("<I", stack, 4)[0]):
                    name, off = cstr(stack, off + 8)
                    names.append(name)
            check(len(names) >= 2 and "add" in names[0] and "onFrame" in names[1],
                  "the stack holds add and onFrame (%r)" % names)
            f = s.frame(0) or {}
            check(f.get("step", (0, 0, 0, 0, None))[4] == "2", "the argument step is 2 (%r)" % (f.get("step"),))
            s.send(18, struct.pack("<II", 0, location))
            s.send(15)
            check(s.expect(2) is not None, "the player says it exits")
            traces = [t for line in s.traces for t in line.split("\n") if not t.startswith("\tat ")]
            check(traces == expected_lines, "the debugger receives the trace (%r)" % s.traces)
            raised = [p for mid, p in s.seen if mid == 36]
            check(len(raised) == 1, "the uncaught error of a fast frame is reported once (%d)" % len(raised))
            conn.close()
            finish(proc, "a breakpoint set while running")
            return
        if scenario in ("listen", "prompt"):
            if scenario == "prompt":
                # A compressed movie's bytes come as the plain SWF.
                s.send(32, struct.pack("<H", 0))
                got = s.expect(34)
                check(got == plain_movie, "prompt: a compressed movie's bytes come inflated (%r)"
                      % (got if got is None else got[:8]))
            s.send(15)
            check(s.expect(2) is not None, "%s: the player says it exits" % scenario)
            traces = [t for line in s.traces for t in line.split("\n") if not t.startswith("\tat ")]
            check(traces == expected_lines, "%s: the debugger receives the trace (%r)" % (scenario, s.traces))
            conn.close()
            finish(proc, scenario)
            dialog = {"listen": "Waiting for Connection", "prompt": "IP Address or Hostname"}[scenario]
            check(dialog in logs(work), "%s: the host shows its dialog (%r)" % (scenario, logs(work)[-600:]))
            return
        if scenario == "watch":
            watch_session(s, proc, module)
            conn.close()
            return
        s.send(38, struct.pack("<H", 0xFFFF))
        info = s.expect(42)
        if check(info is not None and struct.unpack_from("<HI", info, 0) == (1, 0), "one movie described"):
            check(struct.unpack_from("<I", info, 6)[0] != 0 and info[11] == 1, "the movie is script content")
            check(struct.unpack_from("<I", info, 22)[0] >= 1, "with its scripts counted")
        s.send(38, struct.pack("<H", 5))
        info = s.expect(42)
        check(info is not None and len(info) == 10 and struct.unpack_from("<I", info, 6)[0] == 0, "an index naming no movie")
        # The movie's bytes as a plain SWF (a compressed body inflated); no
        # debug file, and nothing for an index that names no movie.
        for mid, index, reply, want in ((32, 0, 34, plain_movie), (32, 5, 34, b""), (33, 0, 35, b"")):
            s.send(mid, struct.pack("<H", index))
            got = s.expect(reply)
            check(got == want, "request %d for movie %d answers %d bytes (got %r)"
                  % (mid, index, len(want), got if got is None else len(got)))
        location = (BREAK << 16) | module
        s.send(17, struct.pack("<II", 0, location))
        bp = s.expect(19, lambda p: struct.unpack_from("<I", p, 0)[0] == 1)
        check(bp is not None and struct.unpack_from("<I", bp, 4)[0] == location, "the breakpoint is confirmed")
        # The player list holds this player alone; selecting an unknown id
        # answers "not active" and changes nothing (the stop below still
        # comes), selecting this player answers "active".
        s.send(53)
        listed = s.expect(60)
        ids = list(struct.unpack_from("<%dI" % (len(listed) // 4), listed)) if listed else []
        if check(len(ids) == 1, "one player is listed (%r)" % ids):
            for pid, active in ((ids[0] + 1, 0), (ids[0], 1)):
                s.send(54, struct.pack("<I", pid))
                picked = s.expect(61)
                check(picked is not None and struct.unpack_from("<IB", picked) == (pid, active),
                      "selecting player %d answers %d (%r)" % (pid, active, picked))
        s.send(15)
        at = s.expect(16)
        check(at is not None and struct.unpack_from("<I", at, 0)[0] == location,
              "the player stops at the breakpoint (line %d)" % BREAK)
        stack = s.expect(27)
        if check(stack is not None, "the call stack follows"):
            count = struct.unpack_from("<I", stack, 4)[0]
            name = cstr(stack, 8 + 8)[0] if count else ""
            check(count >= 2 and "add" in name, "the innermost frame is add (%r)" % name)
        f = s.frame(0) or {}
        check(f.get("before", (0, 0, 0, 0, None))[4] == "0", "the local before is 0 (%r)" % (f.get("before"),))
        check(f.get("step", (0, 0, 0, 0, None))[4] == "2", "the argument step is 2")
        check(f.get("$arguments", (0, 0, 0, 0, None))[4] == "1", "one argument")
        this = f.get("this")
        check(this is not None and this[2] == 3 and "DebuggerMovie" in this[4][1], "this is the movie (%r)" % (this,))
        this_id = this[4][0] if this else 0
        # The frame's scope objects follow, innermost first: this (pushed by
        # the method), the class objects the method captured (flagged) and
        # the global object last.
        scopes = [f[k] for k in sorted((k for k in f if k.isdigit()), key=int)]
        check(scopes and scopes[0][2] == 3 and scopes[0][4][0] == this_id and scopes[0][3] == 0,
              "the first scope object is this (%r)" % scopes[:1])
        classes = [v[4][1] for v in scopes if v[3] == 0x4000000]
        check(classes[:1] and classes[0].startswith("DebuggerMovie$") and scopes[-1][3] == 0 and len(scopes) >= 3,
              "then the class objects, flagged, and the global object (%r)" % [(v[3], v[4]) for v in scopes])
        check(f.get("$scopechain", (0, 0, 0, 0, None))[4] == "0",
              "the frame's $scopechain carries 0 (%r)" % (f.get("$scopechain"),))
        this_by_name = s.get(0, "THIS", 0) or []
        check(this_by_name and this_by_name[0][2] == 3 and this_by_name[0][4][0] == this_id,
              "the name THIS with no parent gives the innermost this (%r)" % this_by_name[:1])
        # Names of the innermost frame resolve through its scope chain: a
        # static constant on the class object, a private member of this.
        for name, want in (("KIND", "movie"), ("label", "ticks"), ("step", "2"), ("nothing", None)):
            got = s.get(0, name, 0) or []
            check(got and (got[0][4] == want if want else got[0][2] == 6),
                  "%s in the innermost frame reads %r (%r)" % (name, want, got[:1]))
        member = s.get(this_id, "count", 1) or []
        check(member and member[0][2] == 0 and member[0][4] == "0", "this.count reads 0 (%r)" % member[:1])
        listing = s.get(this_id, "", 2) or []
        check(any(v[1] == "count" and v[4] == "0" for v in listing[1:]), "the member list holds count")
        check(not any(v[2] == 19 for v in listing), "no class names unless asked")
        classes = [v[1] for v in (s.get(this_id, "", 2 | 8) or []) if v[2] == 19]
        # Instance levels first, then the static level of each class object
        # on the class's scope chain, innermost first.
        instance = classes[:classes.index("Object") + 1] if "Object" in classes else classes
        check(instance[:1] == ["DebuggerMovie"] and "tevix.display::Sprite" in instance,
              "each class level announced, most derived first (%r)" % classes)
        check(classes[len(instance):len(instance) + 1] == ["DebuggerMovie$"] and classes[-1] == "Object$",
              "then each class's static level (%r)" % classes)
        # What a listing holds beside the instance's slots: static members
        # (after the instance's levels), methods, accessors, the prototypes'
        # properties; each name once, and none of prototype, constructor or a
        # static length. With flag 4 no methods.
        for flags, present, absent in ((2, (("instances", 0, 0x200000), ("KIND", 2, 0x600004), ("shelf", 0, 0x1200000),
                                             ("label", 2, 0x800000), ("count", 0, 0), ("stuck", 3, 0x180000),
                                             ("add", 3, 0x800000), ("shared", 0, 4), ("doc", 3, 0)),
                                        ("prototype", "constructor", "length")),
                                       (2 | 4, (("instances", 0, 0x200000), ("shared", 0, 4), ("stuck", 3, 0x180000)),
                                        ("add", "onFrame", "prototype"))):
            records = (s.get(this_id, "", flags) or [])[1:]
            names = [v[1].split("::")[-1] for v in records]
            for name, typ, want in present:
                got = [(v[2], v[3]) for v in records if v[1].split("::")[-1] == name]
                check(got == [(typ, want)], "listing %d: %s is listed once as type %d, flags 0x%x (%r)"
                      % (flags, name, typ, want, got))
            for name in absent:
                check(name not in names, "listing %d: no %s" % (flags, name))
        # An XML member: its description gives the node kind and text, and
        # its listing begins with the child nodes by index, read-only.
        doc = s.get(this_id, "doc", 1 | 2) or []
        check(doc and doc[0][2] == 3 and " element <list>" in doc[0][4][1], "the XML member's description (%r)" % doc[:1])
        children = [(v[1], v[3], v[4][1].split(" ", 1)[1]) for v in doc[1:3] if v[2] == 3]
        check(children == [("0", 4, "element <item>one</item>"), ("1", 4, "element <item>two</item>")],
              "the XML member's children (%r)" % doc[1:3])
        check(not any(v[3] & 0x220000 for v in doc[1:]), "no dynamic or static members of an XML value")
        # Type operators on values of this stop: the class comes from this's
        # constructor; a right side that is no class gets the VM's error.
        ctor = s.get(this_id, "constructor", 1) or []
        cls = str(ctor[0][4][0]) if ctor and ctor[0][2] == 3 else "0"
        me = str(this_id)
        for op, left, right, want in ((0, ("object", me), ("object", cls), (1, 1)),
                                      (1, ("object", me), ("object", cls), (1, 1)),
                                      (3, ("number", "1"), ("object", cls), (5, None)),
                                      (3, ("object", me), ("object", cls), (3, this_id)),
                                      (2, ("string", "count"), ("object", me), (1, 1)),
                                      (2, ("string", "nothing"), ("object", me), (1, 0)),
                                      # Ids written in hexadecimal; a text without kind bits names nothing.
                                      (2, ("string", "count"), ("object", "0x%x" % this_id), (1, 1)),
                                      (1, ("object", "0X%X" % this_id), ("object", cls), (1, 1)),
                                      (3, ("object", "8"), ("object", cls), (5, None)),
                                      (3, ("object", "1" * 33), ("object", cls), (5, None)),
                                      (0, ("object", me), ("number", "1"), (2, "1009")),
                                      (9, ("object", me), ("object", cls), (6, None))):
            body = struct.pack("<IB", 5, op) + b"".join(t.encode() + b"\0" + v.encode() + b"\0" for t, v in (left, right))
            s.send(52, body)
            got = s.expect(57)
            rec = variables(got, 4) if got and len(got) > 4 else []
            ok = len(rec) == 1 and rec[0][2] == want[0] and struct.unpack_from("<I", got, 0)[0] == 5
            if ok and want[0] == 3:
                ok = rec[0][4][0] == want[1]
            elif ok and want[0] == 2:
                ok = rec[0][3] == 0x40000 and want[1] in rec[0][4]
            elif ok and want[1] is not None:
                ok = rec[0][4] == want[1]
            check(ok, "type operator %d on %r and %r gives %r (%r)" % (op, left, right, want, rec))
        # The module's functions, each with its body offset, first and last
        # line; asked by a first line, that function alone.
        s.send(40, struct.pack("<II", module, 0))
        got = s.expect(45)
        funcs = []
        if got and struct.unpack_from("<I", got, 0)[0] == module:
            off = 8
            for _ in range(struct.unpack_from("<I", got, 4)[0]):
                offset, first, last = struct.unpack_from("<III", got, off)
                name, off = cstr(got, off + 12)
                funcs.append((name, first, last))
        adds = [f for f in funcs if f[0].endswith("add")]
        check(len(adds) == 1 and adds[0][1] < BREAK <= adds[0][2] and any("onFrame" in f[0] for f in funcs),
              "the functions of the module, add around line %d (%r)" % (BREAK, funcs))
        if adds:
            s.send(40, struct.pack("<II", module, adds[0][1]))
            got = s.expect(45)
            check(got and struct.unpack_from("<I", got, 4)[0] == 1 and cstr(got, 20)[0] == adds[0][0],
                  "the function at line %d alone (%r)" % (adds[0][1], got))
        # Calls: on this, on the frame's this when no receiver is given, and
        # of a member that is no function (the error's text comes back).
        for target, name, args, want in ((("object", me), "toString", [], (2, "[object DebuggerMovie]")),
                                         (("object", me), "hasEventListener", [("string", "enterFrame")], (1, 1)),
                                         (("undefined", ""), "hasEventListener", [("string", "click")], (1, 0)),
                                         (("object", me), "count", [], (2, "1006"))):
            body = struct.pack("<II", 0, 0) + "".join(t + "\0" for t in target + (name,)).encode()
            body += struct.pack("<I", len(args)) + b"".join((t + "\0" + v + "\0").encode() for t, v in args)
            s.send(48, body)
            got = s.expect(54)
            rec = variables(got, 0) if got else []
            ok = len(rec) == 1 and rec[0][1] == name and rec[0][2] == want[0]
            if ok and want[0] == 2:
                ok = want[1] in rec[0][4] and (rec[0][3] == 0x40000) == (want[1] == "1006")
            elif ok:
                ok = rec[0][4] == want[1]
            check(ok, "calling %s on %r gives %r (%r)" % (name, target, want, rec))
        # A private member: by its local name, by the qualified name the
        # listing gives (its namespace id good for this stop) and not by a
        # forged namespace id.
        label = s.get(this_id, "label", 1) or []
        check(label and label[0][2] == 2 and label[0][4] == "ticks", "the private label reads ticks (%r)" % label[:1])
        qualified = [v[1] for v in listing if v[1].endswith("::label")]
        if check(len(qualified) == 1 and "@" in qualified[0], "the listing qualifies label (%r)" % qualified):
            got = s.get(this_id, qualified[0], 1) or []
            check(got and got[0][4] == "ticks", "label by %r (%r)" % (qualified[0], got[:1]))
            forged = qualified[0][:qualified[0].index("@") + 1] + "7fff0::label"
            got = s.get(this_id, forged, 1) or []
            check(got and got[0][2] == 6, "a forged namespace id reads undefined (%r)" % got[:1])
        # A namespace member lists its uri and prefix; its id answers both.
        space = s.get(this_id, "space", 3) or []
        check([(v[1], v[2], v[4] if v[2] != 18 else None) for v in space] ==
              [("space", 18, None), ("uri", 2, "urn:qel"), ("prefix", 2, "q")], "the namespace member (%r)" % space)
        if space:
            got = s.get(space[0][4][0], "PREFIX", 0) or []
            check(got and got[0][4] == "q", "the namespace's prefix by its id (%r)" % got[:1])
        # A getter or setter the debugger runs while the program is held has
        # its own time limit: it ends in the first time-out, as a value
        # flagged as thrown, and the program runs on as before.
        for body in (b"getter_timeout\x00400\x00", b"setter_timeout\x00400\x00"):
            s.send(28, body)
            s.expect(32)
        stuck = s.get(this_id, "stuck", 1) or []
        check(stuck and stuck[0][2] == 2 and stuck[0][3] == 0x40000 and "1502" in stuck[0][4],
              "a looping getter ends in its time-out (%r)" % stuck[:1])
        for forged in (0xDEADBEE9, 0x12345671, 0x7FFFFFF9, 0xFFFFFFFF, 0x11):
            got = s.get(forged, "count", 3)
            check(got and got[0][2] == 6 and len(got) == 1, "a forged id 0x%x reads undefined" % forged)
        s.send(20)
        step = s.expect(16)
        check(step is not None and struct.unpack_from("<I", step, 0)[0] == (STEP << 16) | module,
              "step over moves to the next line (%d)" % STEP)
        f = s.frame(0) or {}
        check(f.get("after", (0, 0, 0, 0, None))[4] == "2", "the local after is 2 after the step")
        check(s.frame(50) is None, "a frame beyond the stack answers none")
        # Assignments: a member of this (the next line overwrites it) and a
        # local, each acknowledged once squelch is off.
        s.send(24, struct.pack("<I", 0))
        sq = s.expect(29)
        check(sq is not None and struct.unpack_from("<I", sq, 0)[0] == 0, "squelch goes off")
        began = time.time()
        s.send(11, struct.pack("<I", this_id) + b"stuck\0number\0" + b"1\0")
        check(s.expect(28) is not None and time.time() - began < 10, "a looping setter ends in its time-out")
        s.send(11, struct.pack("<I", this_id) + b"label\0string\0" + b"tocks\0")
        ack = s.expect(10)
        check(ack is not None and cstr(ack, 4)[0] == "label", "the private assignment is acknowledged")
        label = s.get(this_id, "label", 1) or []
        check(label and label[0][4] == "tocks", "the private label set to tocks (%r)" % label[:1])
        s.send(11, struct.pack("<I", this_id) + b"count\0number\0" + b"1e3\0")
        ack = s.expect(28)
        if check(ack is not None, "the assignment is acknowledged"):
            name, off = cstr(ack, 4)
            typ, = struct.unpack_from("<H", ack, off)
            check(name == "count" and typ == 0 and struct.unpack_from("<d", ack, off + 6)[0] == 1000.0,
                  "with the number 1000 (%r)" % ack)
        member = s.get(this_id, "count", 1) or []
        check(member and member[0][4] == "1000", "this.count set to 1e3 reads 1000 (%r)" % member[:1])
        s.send(11, struct.pack("<I", 0) + b"before\0NUMBER\0" + b"-7\0")
        f = s.frame(0) or {}
        check(f.get("before", (0, 0, 0, 0, None))[4] == "-7", "the local before set to -7")
        s.send(18, struct.pack("<II", 0, location))
        s.send(15)
        check(s.expect(17) is not None, "the player reports that it resumed")
        stale = s.get(this_id, "count", 1)
        check(stale and stale[0][2] == 6, "an id of the last stop reads undefined once the player runs")
        check(s.expect(2) is not None, "the player says it exits")
        traces = [t for line in s.traces for t in line.split("\n") if not t.startswith("\tat ")]
        check(traces == expected_lines, "the debugger receives the trace (%r)" % s.traces)
        raised = [p for mid, p in s.seen if mid == 36]
        if check(len(raised) == 1, "the uncaught error is reported once (%d)" % len(raised)):
            p = raised[0]
            text, off = cstr(p, 4)
            check(text.startswith("Error: boom"), "its message (%r)" % text)
            check(p[off] == 1 and p[off + 1] == 0, "its value attached, not to be caught")
            value = variables(p, off + 2)
            check(value and value[0][2] == 3 and "Error" in value[0][4][1], "the value is the Error object (%r)" % value)
        check(not any(r[0] == 16 for r in s.seen[1:]), "no further halt after the breakpoint is cleared")
        conn.close()
        finish(proc, "session")
    finally:
        cleanup(proc, lsock, work)


def watch_result(s, mid, object_id, name, kind=None, tag=None):
    """Sends a watch request (29/30 with a 16-bit object id, 49/50 with a
    32-bit one) and answers its reply's (result, previous kind, previous
    tag, new kind, new tag, object id, name)."""
    wide = mid in (49, 50)
    body = struct.pack("<I" if wide else "<H", object_id) + name.encode() + b"\0"
    if kind is not None:
        body += struct.pack("<HH", kind, tag)
    s.send(mid, body)
    got = s.expect(55 if wide else 33)
    if got is None:
        return None
    fields = struct.unpack_from("<HHHHHI" if wide else "<HHHHHH", got, 0)
    return fields + (cstr(got, 14 if wide else 12)[0],)


def watch_session(s, proc, module):
    """Watches on this.count: set, replaced, refused for a read watch, a
    method and a forged id; the player stops on the line after the write,
    with break reason 2; a value the client assigns while held does not
    stop it again; removed, the movie runs to its end."""
    location = (BREAK << 16) | module
    s.send(17, struct.pack("<II", 0, location))
    s.expect(19, lambda p: struct.unpack_from("<I", p, 0)[0] == 1)
    s.send(15)
    at = s.expect(16)
    check(at is not None and struct.unpack_from("<I", at, 0)[0] == location, "watch: the breakpoint halts")
    this = (s.frame(0) or {}).get("this")
    me = this[4][0] if this else 0
    for mid, oid, name, kind, tag, want, what in (
            (29, me, "count", 2, 7, (1, 0, 0, 2, 7), "a new watch"),
            (49, me, "count", 2, 8, (1, 2, 7, 2, 8), "the same watch again replaces the first"),
            (29, me, "count", 1, 9, (0, 0, 0, 1, 9), "a read watch is refused"),
            (29, me, "add", 2, 9, (0, 0, 0, 2, 9), "a method is refused"),
            (29, me, "nothing", 2, 9, (0, 0, 0, 2, 9), "an unknown member is refused"),
            (49, 0xDEADBEE9, "count", 2, 9, (0, 0, 0, 2, 9), "a forged id is refused"),
            (50, me, "label", None, None, (0, 0, 0, 0, 0), "removing a watch that is not there")):
        got = watch_result(s, mid, oid, name, kind, tag)
        check(got is not None and got[:5] == want and got[5] == oid & (0xFFFFFFFF if mid in (49, 50) else 0xFFFF)
              and got[6] == name, "watch: %s (%r)" % (what, got))
    s.send(18, struct.pack("<II", 0, location))
    s.send(15)
    # count = after writes the slot: the stop comes on the next line.
    after_write = (STEP + 1) << 16 | module
    at = s.expect(16)
    check(at is not None and struct.unpack_from("<I", at, 0)[0] == after_write,
          "watch: the player stops after the watched write (%r)" % (at and struct.unpack_from("<I", at, 0)))
    this = (s.frame(0) or {}).get("this")
    me = this[4][0] if this else 0  # ids are good for one stop
    s.send(35)
    reason = s.expect(40)
    check(reason is not None and struct.unpack_from("<H", reason, 0)[0] == 2, "watch: break reason 2 (%r)" % reason)
    member = s.get(me, "count", 1) or []
    check(member and member[0][4] == "2", "watch: count is 2 at the stop (%r)" % member[:1])
    # Assigned while held: the next stop comes only from the next frame's write.
    s.send(11, struct.pack("<I", me) + b"count\0number\0" + b"100\0")
    s.send(15)
    at = s.expect(16)
    check(at is not None and struct.unpack_from("<I", at, 0)[0] == after_write,
          "watch: a client's assignment does not stop the player again")
    this = (s.frame(0) or {}).get("this")
    me = this[4][0] if this else 0
    member = s.get(me, "count", 1) or []
    check(member and member[0][4] == "102", "watch: the next stop sees the next frame's write (%r)" % member[:1])
    got = watch_result(s, 30, me, "count")
    check(got is not None and got[:3] == (1, 2, 8), "watch: removed, with its watch id (%r)" % (got,))
    s.send(15)
    check(s.expect(2) is not None, "watch: the player says it exits")
    check(not any(r[0] == 16 for r in s.seen if r is not None), "watch: no stop once the watch is removed")
    traces = [t for line in s.traces for t in line.split("\n") if not t.startswith("\tat ")]
    check(traces == ["start ticks", "frame 2", "frame 102", "done"], "watch: the trace (%r)" % s.traces)
    try:
        proc.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        check(False, "watch: qel ends")


VIEW_MOVIE = with_frames(with_debug_tag(open(os.path.join(os.path.dirname(MOVIE), "ViewMovie.swf"), "rb").read(),
                                        PASSWORD), 5)
QUALITY_LEVEL = {"LOW": 0, "MEDIUM": 1, "HIGH": 2, "BEST": 2, "16X16": 4}


def menu_state(frame, playing, loop, quality, scale, zoomed, frames=5):
    """The MenuState words the player sends for a root timeline on a
    one-based frame of a loaded movie."""
    bits = 0x107F if zoomed else 0x107D
    if frames > 1:
        bits |= 0x180
    if frame < frames:  # the tags' end not yet reached
        bits |= 0x400
    if frame > 1:
        bits |= 0xA00
    flags = 4 if scale == "noScale" else (0 if zoomed else 8)
    level = QUALITY_LEVEL[quality]
    if level <= 2:
        flags |= 0x10 << level
    if playing:
        flags |= 0x80
    if loop:
        flags |= 0x100
    return bits, flags


def view_session():
    """The view commands on the root timeline and the stage: quality by
    name, frame moves (running the frame's script), play and loop toggles,
    zoom in and out, 100 %, home; the menu state follows each change."""
    work = tempfile.mkdtemp(prefix="qel-debugger-view-")
    lsock = listener()
    proc = None
    try:
        proc = start(work, pack(work, VIEW_MOVIE), extra=("--png", os.path.join(work, "last.png")))
        conn, _ = lsock.accept()
        conn.settimeout(60)
        s = Session(conn)
        s.seen = []
        s.raw = True
        check(s.expect(16) is not None, "view: the player halts once the debugger is there")
        s.send(15)
        menus = []

        def next_event():
            r = s.read()
            if r is None:
                return None
            if r[0] == 0:
                menus.append(struct.unpack_from("<II", r[1], 0))
            return r

        def trace_after(*commands):
            """Sends the commands and answers the next trace line (the
            menu states that came before it are in menus)."""
            for mid, body in commands:
                s.send(mid, body)
            while True:
                r = next_event()
                if r is None:
                    return None
                if r[0] == 5:
                    return cstr(r[1], 0)[0]

        def menu_after(*commands):
            """Sends the commands and answers the next menu state."""
            for mid, body in commands:
                s.send(mid, body)
            count = len(menus)
            while len(menus) == count:
                if next_event() is None:
                    return None
            return menus[-1]

        check(trace_after() == "start", "view: the movie starts")
        check(trace_after() == "1 stopped HIGH showAll", "view: stopped on its first frame")
        # Each command, the line the movie traces next, and the menu state
        # then (frame, playing, loop, quality, scale mode, zoomed).
        steps = (
            ([(4, b"low\0")], "1 stopped LOW showAll", (1, False, True, "LOW", "showAll", False)),
            ([(4, b"shiny\0"), (4, b"16x16LINEAR\0")], "1 stopped 16X16 showAll", (1, False, True, "16X16", "showAll", False)),
            ([(8, b"")], "2 stopped 16X16 showAll", (2, False, True, "16X16", "showAll", False)),
            ([(8, b"")], "script 3", None),
            ([], "3 stopped 16X16 showAll", (3, False, True, "16X16", "showAll", False)),
            ([(9, b"")], "2 stopped 16X16 showAll", (2, False, True, "16X16", "showAll", False)),
            ([(7, b"")], "1 stopped 16X16 showAll", (1, False, True, "16X16", "showAll", False)),
            ([(9, b""), (2, b"")], "1 stopped 16X16 noScale", (1, False, True, "16X16", "noScale", False)),
            ([(3, b"")], "1 stopped 16X16 showAll", (1, False, True, "16X16", "showAll", False)),
        )
        for commands, line, state in steps:
            got = trace_after(*commands)
            check(got == line, "view: after %r the movie traces %r (got %r)" % (commands, line, got))
            if state:
                want = menu_state(*state)
                check(menus and menus[-1] == want, "view: after %r the menu state is %s (got %s)"
                      % (commands, [hex(w) for w in want], [hex(w) for w in menus[-1]] if menus else None))
        # Zoom: in halves the part shown (the menu offers the whole view
        # again), out past the frame drops the zoom.
        for commands, zoomed in ((((0, b""),), True), (((1, b""),), False), (((0, b""), (0, b""), (1, b"")), True),
                                 (((3, b""),), False)):
            got = menu_after(*commands)
            want = menu_state(1, False, True, "16X16", "showAll", zoomed)
            check(got == want, "view: zoom commands %r give the menu state %s (got %s)"
                  % ([c[0] for c in commands], [hex(w) for w in want], got and [hex(w) for w in got]))
        # Zooming in past the view's size stops there; zooming far out drops
        # the zoom; the session goes on.
        # (Records of one batch may be handled over several frames: the
        # menu states between are skipped.)
        def menu_until(want, *commands):
            for mid, body in commands:
                s.send(mid, body)
            while True:
                got = menu_after()
                if got is None or got == want:
                    return got

        zoomed = menu_state(1, False, True, "16X16", "showAll", True)
        whole = menu_state(1, False, True, "16X16", "showAll", False)
        check(menu_until(zoomed, *[(0, b"")] * 40) == zoomed, "view: forty zooms in")
        check(menu_until(whole, *[(1, b"")] * 60) == whole, "view: sixty zooms out drop the zoom")
        s.send(27, b"can_call_functions\0")
        check(s.expect(32) is not None, "view: the player answers after the zooms")
        # Loop off, then play: the timeline plays to its last frame and stops.
        got = menu_after((6, b""))
        check(got == menu_state(1, False, False, "16X16", "showAll", False), "view: loop off (%r)" % (got,))
        lines = [trace_after((5, b""))]
        while lines[-1] is not None and "stopped" not in lines[-1]:
            lines.append(trace_after())
        played = ["2 playing 16X16 showAll", "3 playing 16X16 showAll", "script 3", "4 playing 16X16 showAll",
                  "5 playing 16X16 showAll", "5 stopped 16X16 showAll"]
        check(lines == played, "view: play without loop stops on the last frame (%r)" % lines)
        # Play on the last frame starts again from the first (which it
        # leaves in the next frame).
        lines = [trace_after((5, b""))]
        while lines[-1] is not None and "stopped" not in lines[-1]:
            lines.append(trace_after())
        check(lines == played, "view: play on the last frame rewinds first (%r)" % lines)
        # Loop on and play: past the last frame it comes to the first
        # again; toggling play stops it where it stands.
        menu_after((6, b""))
        lines = [trace_after((5, b""))]
        while lines[-1] is not None and lines[-1] != "2 playing 16X16 showAll":
            lines.append(trace_after())
        check(lines[0] == "1 playing 16X16 showAll" and lines[-1] == "2 playing 16X16 showAll",
              "view: with loop on it plays on past the last frame (%r)" % lines)
        # (Frames played before the toggle is handled may trace first.)
        got = trace_after((5, b""))
        while got is not None and "playing" in got or got == "script 3":
            got = trace_after()
        check(got is not None and got.endswith("stopped 16X16 showAll"), "view: toggling play stops it (%r)" % got)
        # The concurrent-debugger option takes the older engine's boolean
        # of its text: of SWF 7 and later content, any text but "".
        for value, want in ((b"false", "true"), (b"", "false"), (b"0", "true")):
            s.send(28, b"concurrent_debugger\0" + value + b"\0")
            opt = s.expect(32)
            got = cstr(opt, cstr(opt, 0)[1])[0] if opt else None
            check(got == want, "view: concurrent_debugger set to %r reads %r (got %r)" % (value, want, got))
        # Focus and property records name objects of the older engine:
        # nothing to act on; the session goes on.
        s.send(14, struct.pack("<I", 5))
        s.send(12, struct.pack("<IH", 0, 0) + b"number\x00100\x00")
        # Zoomed in when the movie ends: the picture of its last frame.
        got = trace_after((0, b""), (4, b"BEST\0"))
        check(got is not None and got.endswith("stopped BEST showAll"), "view: quality BEST (%r)" % got)
        check(trace_after() == "done", "view: the movie ends")
        s.send(15)
        conn.close()
        try:
            proc.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            proc.kill()
            check(False, "view: qel ends")
        check(proc.returncode == 0, "view: qel exits 0 (%r)" % proc.returncode)
        pixel = read_png(os.path.join(work, "last.png"))
        w, h = pixel.size
        got = [pixel(x, y) for x, y in ((1, 1), (w - 2, 1), (w // 2, h // 2), (1, h - 2), (w - 2, h - 2))]
        check(got == [(255, 0, 0)] * 5, "view: zoomed in, the view shows the red middle only (%r)" % got)
    finally:
        cleanup(proc, lsock, work)


def legacy_movie():
    """A movie of the older script engine (SWF 8) with the debug-enabling
    tag, 60 frames a second: a clip "box" at (40, 20) from its first frame
    on, and a clip "gone" on its first frame only; 2000 frames in all."""
    def tag(code, body):
        return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body
    sprite = struct.pack("<HH", 1, 1) + struct.pack("<H", 1 << 6) + b"\0\0"
    # PlaceObject2: move no, character, matrix, name; depth 1, character 1;
    # a matrix of only a translation (40 px, 20 px: 800, 400 twips, 11 bits).
    bits = "0" + "0" + "01011" + format(800, "011b") + format(400, "011b")
    bits += "0" * (-len(bits) % 8)
    matrix = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    place = bytes([0x02 | 0x04 | 0x20]) + struct.pack("<HH", 1, 1) + matrix + b"box\0"
    gone = bytes([0x02 | 0x20]) + struct.pack("<HH", 2, 1) + b"gone\0"
    show = struct.pack("<H", 1 << 6)
    frames = 2000
    body = (tag(9, b"\xff\xff\xff") + tag(64, b"\0\0" + PASSWORD.encode() + b"\0") + tag(39, sprite)
            + tag(26, place) + tag(26, gone) + show + tag(28, struct.pack("<H", 2)) + show * (frames - 1) + b"\0\0")
    # Frame 0..5500 x 0..4000 twips (13-bit fields), 60 frames a second, 1 frame.
    bits = format(13, "05b") + "".join(format(v, "013b") for v in (0, 5500, 0, 4000))
    bits += "0" * (-len(bits) % 8)
    head = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)) + struct.pack("<HH", 60 << 8, frames)
    body = head + body
    return b"FWS" + bytes([8]) + struct.pack("<I", 8 + len(body)) + body


def legacy_session():
    """A movie of the older engine: its clips announced with their paths,
    a clip's variable dump (its display properties and parent), and the
    focused clip's properties reported, set and reported again."""
    work = tempfile.mkdtemp(prefix="qel-debugger-legacy-")
    lsock = listener()
    proc = None
    try:
        proc = start(work, pack(work, legacy_movie()), extra=("--frames", "3000"))
        conn, _ = lsock.accept()
        conn.settimeout(60)
        s = Session(conn)
        s.seen = []
        # The player's own start-up code halts first: notifications on, and
        # it goes on.
        paths, removed, created = {}, [], set()
        while not removed:
            r = s.read()
            if r is None:
                break
            if r[0] == 16:
                s.send(24, struct.pack("<I", 0))
                s.send(15)
            elif r[0] == 13:
                paths[cstr(r[1], 4)[0]] = struct.unpack_from("<I", r[1], 0)[0]
            elif r[0] == 3:
                created.add(struct.unpack_from("<I", r[1], 0)[0])
            elif r[0] == 4:
                gone = struct.unpack_from("<I", r[1], 0)[0]
                # Other objects the runtime freed are told of too.
                if gone in paths.values():
                    removed.append(gone)
        check(removed == [paths.get("/gone")] and removed[0] != paths.get("/box"),
              "legacy: the clip that leaves in the second frame is told of (%r, %r)" % (removed, paths))
        check(paths.get("_global") == 0xFFFFFFFE and "/" in paths and "/box" in paths,
              "legacy: the clips and the global object are announced with their paths (%r)" % paths)
        box = paths.get("/box", 0)
        s.send(25, struct.pack("<I", box) + b"\0" + struct.pack("<I", 2))
        p = s.expect(30)
        records = variables(p, 0) if p else []
        dump = {v[1]: v for v in records}
        check(records and records[0][2] == 4 and records[0][4][0] == box,
              "legacy: the dump starts with the clip itself (%r)" % records[:1])
        for name, want in (("__x", "40"), ("__y", "20"), ("__name", "box"), ("__target", "/box"),
                           ("__currentframe", "1")):
            check(dump.get(name, (0, 0, 0, 0, None))[4] == want, "legacy: %s of the clip is %r (%r)"
                  % (name, want, dump.get(name)))
        check(dump.get("_parent", (0, 0, 0, 0, (None,)))[4][0] == paths.get("/"),
              "legacy: the clip's parent is the root (%r)" % (dump.get("_parent"),))
        # A member made by addProperty (Camera.names): with getters run (34,
        # or 25 with bit 0) it reads what its getter answers, an array;
        # without, its placeholder.
        for mid, flags, want in ((34, 2, 3), (25, 3, 3), (25, 2, 6)):
            s.send(mid, struct.pack("<I", 0xFFFFFFFE) + b"Camera\0" + struct.pack("<I", flags))
            p = s.expect(30)
            got = [v[2] for v in (variables(p, 0) if p else []) if v[1] == "names"]
            check(got == [want], "legacy: Camera.names by %d with flags %d has type %d (%r)" % (mid, flags, want, got))
        # A name from the root timeline names the clip; an unknown id dumps nothing.
        s.send(25, struct.pack("<I", 0) + b"box\0" + struct.pack("<I", 0))
        p = s.expect(30)
        got = variables(p, 0) if p else []
        check(len(got) == 1 and got[0][2] == 4 and got[0][4][0] == box, "legacy: box by name (%r)" % got)
        s.send(25, struct.pack("<I", 0x7FFFFFF0) + b"\0" + struct.pack("<I", 2))
        check(s.expect(30) == b"", "legacy: an unknown id dumps nothing")
        # The objects that are no clips have ids too, announced as they were
        # made: the global Math object, and its members by that id.
        s.send(25, struct.pack("<I", 0xFFFFFFFE) + b"Math\0" + struct.pack("<I", 0))
        p = s.expect(30)
        got = variables(p, 0) if p else []
        math = got[0][4][0] if len(got) == 1 and got[0][2] == 3 else 0
        check(math != 0 and math in created, "legacy: Math has the id it was announced with (%r, %d created)"
              % (got, len(created)))
        s.send(25, struct.pack("<I", math) + b"\0" + struct.pack("<I", 2))
        p = s.expect(30)
        got = {v[1]: v for v in variables(p, 0)} if p else {}
        check(got.get("PI", (0, 0, 0, 0, ""))[0] == math and got["PI"][4].startswith("3.14159"),
              "legacy: Math's members by its id (%r)" % (got.get("PI"),))
        # Focus: every property the clip has is reported once; a property
        # set by the debugger is reported again.
        s.send(14, struct.pack("<I", box))
        props = {}
        while 13 not in props:
            p = s.expect(1)
            if p is None:
                break
            props[struct.unpack_from("<H", p, 4)[0]] = (struct.unpack_from("<I", p, 0)[0], cstr(p, 6)[0])
        check(props.get(0) == (box, "40") and props.get(1) == (box, "20") and props.get(13) == (box, "box"),
              "legacy: the focused clip's properties (%r)" % props)
        s.send(12, struct.pack("<IH", 0, 0) + b"number\x0075\x00")
        p = s.expect(1, lambda p: struct.unpack_from("<H", p, 4)[0] == 0)
        check(p is not None and struct.unpack_from("<IH", p, 0) == (box, 0) and cstr(p, 6)[0] == "75",
              "legacy: _x set to 75 is reported (%r)" % p)
        # Members set by the debugger: on the clip, and by name on the root's
        # clip; both read back.
        s.send(11, struct.pack("<I", box) + b"label\0string\0wide\0")
        p = s.expect(10)
        check(p == struct.pack("<I", box) + b"label\0" + struct.pack("<HI", 2, 0) + b"wide\0",
              "legacy: the text set is acknowledged (%r)" % p)
        s.send(11, struct.pack("<I", 0) + b"score\0number\x002.5\x00")
        p = s.expect(28)
        check(p == struct.pack("<I", 0) + b"score\0" + struct.pack("<HId", 0, 0, 2.5),
              "legacy: the number set is acknowledged (%r)" % p)
        s.send(25, struct.pack("<I", box) + b"label\0" + struct.pack("<I", 0))
        p = s.expect(30)
        got = variables(p, 0) if p else []
        check(got == [(box, "label", 2, 0, "wide")], "legacy: a member set on the clip reads back (%r)" % got)
        s.send(25, struct.pack("<I", paths.get("/", 0)) + b"\0" + struct.pack("<I", 2))
        p = s.expect(30)
        got = {v[1]: v for v in variables(p, 0)} if p else {}
        check(got.get("score", (0, 0, 0, 0, None))[2:] == (0, 0, "2.5") and got.get("box", (0, 0, 0))[2] == 4,
              "legacy: the root lists the member set by name and its child clip (%r)" % got)
        # A name that is a target path from the root sets and reads the
        # member of the clip it names (acknowledged with the clip's id).
        for name, typ, value, ack in ((b"/box:depth", b"number", b"3", 28), (b"box.tag", b"string", b"t", 10)):
            s.send(11, struct.pack("<I", 0) + name + b"\0" + typ + b"\0" + value + b"\0")
            p = s.expect(ack)
            member = name.replace(b":", b".").split(b".")[-1]
            check(p is not None and struct.unpack_from("<I", p, 0)[0] == box and cstr(p, 4)[0] == member.decode(),
                  "legacy: %r sets the clip's member (%r)" % (name, p))
        for name, want in ((b"box.depth", (0, "3")), (b"/box:tag", (2, "t"))):
            s.send(25, struct.pack("<I", 0) + name + b"\0" + struct.pack("<I", 0))
            p = s.expect(30)
            got = variables(p, 0) if p else []
            check(len(got) == 1 and (got[0][2], got[0][4]) == want, "legacy: %r reads back %r (%r)" % (name, want, got))
        # Paths that name no clip, or nothing before or after the mark,
        # set nothing on the clip; the session goes on.
        for name in (b":", b"box.", b".depth", b"/nothere:depth", b"_level99999999:depth", b"..:depth",
                     b"box." * 5000 + b"depth", b"/" * 5000 + b":depth"):
            s.send(11, struct.pack("<I", 0) + name + b"\0number\0" + b"9\0")
        s.send(25, struct.pack("<I", box) + b"depth\0" + struct.pack("<I", 0))
        p = s.expect(30)
        got = variables(p, 0) if p else []
        check(got == [(box, "depth", 0, 0, "3")], "legacy: the clip holds the member set by path (%r)" % got)
        # Values no clip can take are refused or clamped: the session goes on.
        for index, typ, value in ((0, b"number", b"1e400"), (2, b"number", b"NaN"), (6, b"string", b"x"),
                                  (10, b"number", b"-1e300"), (13, b"number", b"7"), (99, b"number", b"1")):
            s.send(12, struct.pack("<IH", 0, index) + typ + b"\0" + value + b"\0")
        s.send(12, struct.pack("<IH", 0, 0) + b"number\x0075\x00")
        s.send(25, struct.pack("<I", box) + b"_x\0" + struct.pack("<I", 0))
        p = s.expect(30)
        got = variables(p, 0) if p else []
        check(got and got[0][4] == "75", "legacy: the clip's _x reads 75 (%r)" % got)
        # Exit, ending the application (the movie traces nothing to end on).
        s.send(13, b"\1")
        conn.close()
        out, err = ended(proc)
        check(proc.returncode == 0, "legacy: qel exits 0 (%r)" % err[-300:])
    finally:
        cleanup(proc, lsock, work)


# A run of a forms movie that takes longer than this has hung: a loaded
# machine (or a sanitized build on two cores) makes no run take this long.
HUNG_SECONDS = 300
# The connected run may take this many times as long as the run without a
# debugger took, when that is longer: a loaded machine slows both alike.
CONNECTED_MULTIPLE = 10


def played(movie_bytes, end, connected, seconds):
    """The trace of one run of the movie (None when qel does not end within
    `seconds`) and the seconds it took, with a debugger that continues every
    halt and sets no breakpoint, or none."""
    work = tempfile.mkdtemp(prefix="qel-debugger-forms-")
    lsock = listener() if connected else None
    proc = None
    began = time.monotonic()

    def left():
        return max(1.0, began + seconds - time.monotonic())

    try:
        proc = start(work, pack(work, movie_bytes), end)
        # A player of another tree's run may connect first (the port is
        # fixed): each connection is served to its end, until this run's
        # player has ended and no connection is waiting.
        served = 0
        while lsock and time.monotonic() < began + seconds:
            ended = proc.poll() is not None
            # An ended player's connection, if it made one, is already queued.
            if not select.select([lsock], [], [], 0 if ended else 0.05)[0]:
                if ended:
                    break
                continue
            conn, _ = lsock.accept()
            served += 1
            s = Session(conn)
            while True:
                conn.settimeout(left())
                r = s.read()
                if r is None or r[0] == 2:  # closed, timed out, or the player exits
                    break
                if r[0] == 16:  # a halt: continue
                    s.send(15)
            conn.close()
        try:
            out, _ = proc.communicate(timeout=left())
        except subprocess.TimeoutExpired:
            return None, time.monotonic() - began
        took = time.monotonic() - began
        if lsock and not served:
            return None, took  # it never connected: it ran hooked
        return "".join(line for line in out.splitlines(True) if not line.startswith("\tat ")), took
    finally:
        cleanup(proc, lsock, work)


def forms(path):
    name = os.path.splitext(os.path.basename(path))[0]
    end = "-- end %s --" % name
    tagged = with_debug_tag(open(path, "rb").read(), PASSWORD)
    hooked, took = played(tagged, end, False, HUNG_SECONDS)
    if not check(hooked is not None and end in hooked, "%s: ends when every frame runs hooked" % name):
        return
    limit = max(HUNG_SECONDS, CONNECTED_MULTIPLE * took)
    fast, _ = played(tagged, end, True, limit)
    if check(fast is not None, "%s: ends with a debugger connected and no breakpoint (within %d s)" % (name, limit)):
        check(fast == hooked, "%s: the same trace with a debugger connected and no breakpoint (%r against %r)"
              % (name, fast[-300:], hooked[-300:]))


def throw_session():
    """Errors no handler catches: a thrown number is reported with its text
    and its value attached (not to be caught); a stack overflow with its
    message alone."""
    work = tempfile.mkdtemp(prefix="qel-debugger-throw-")
    lsock = listener()
    proc = None
    try:
        thrower = with_debug_tag(open(os.path.join(os.path.dirname(MOVIE), "ThrowMovie.swf"), "rb").read(), PASSWORD)
        proc = start(work, pack(work, thrower))
        conn, _ = lsock.accept()
        conn.settimeout(60)
        s = Session(conn)
        s.seen = []
        raised = []
        while len(raised) < 2:
            r = s.read()
            if r is None:
                break
            if r[0] == 16:
                s.send(15)
            elif r[0] == 36:
                raised.append(r[1])
        texts = [cstr(p, 4) for p in raised]
        if check(len(raised) == 2, "throw: two errors reported (%d)" % len(raised)):
            (first, off), (second, off2) = texts
            check(first.split("\n")[0] == "42" and raised[0][off] == 1 and raised[0][off + 1] == 0,
                  "throw: a thrown number with its text and its value attached (%r)" % raised[0][:40])
            value = variables(raised[0], off + 2)
            check(value and value[0][2] == 0 and value[0][4] == "42", "throw: the attached value is 42 (%r)" % value)
            check(second.split("\n")[0] == "Error #1023: Stack overflow occurred." and raised[1][off2:] == b"\0",
                  "throw: a stack overflow by its message alone (%r)" % raised[1][:80])
        while s.read() is not None:  # acknowledged to the end
            pass
        out, _ = proc.communicate(timeout=120)
        check("done" in out, "throw: the movie ends (%r)" % out[-200:])
    finally:
        cleanup(proc, lsock, work)


view_session()
legacy_session()
throw_session()
for scenario in ("session", "watch", "late", "close", "exit", "terminate", "refused", "absent", "untagged", "listen", "listen-cancelled", "prompt"):
    session(scenario)
for path in FORMS:
    forms(path)

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("ok")
