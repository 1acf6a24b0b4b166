#!/usr/bin/env python3
"""Speaks to the player's telemetry session byte by byte: requests whose
members come in any order, repeat or are unknown, ids as doubles, values
the session skips, requests split over several segments, the metric
filter's rules seen through ".metric.isEnabled", and hostile input (very
deep patterns, a huge buffer length, malformed bytes, a profiler that stops
reading), the telemetry tag's lengths, the script class with and without a
session, and the sampler over a deep stack. Usage: telemetry_wire.py QEL MOVIE.swf"""
import hashlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from profiler import Encoder, Obj, Profiler, name_of  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from swf_tags import with_tag_after_first  # noqa: E402

QEL, MOVIE = sys.argv[1], sys.argv[2]
PASSWORD = "wire"
failures = []
enc = Encoder()


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)


def run(movie_bytes, on_record, frames=36, prof=None, extra_cfg=""):
    prof = prof or Profiler()
    prof.on_record = on_record
    work = tempfile.mkdtemp(prefix="qel-telemetry-wire-")
    try:
        path = os.path.join(work, "movie.swf")
        with open(path, "wb") as f:
            f.write(movie_bytes)
        with open(os.path.join(work, "telemetry.cfg"), "w") as f:
            f.write("TelemetryAddress=127.0.0.1:%d\nTelemetryPassword=%s\n%s" % (prof.port, PASSWORD, extra_cfg))
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
        proc = subprocess.run([QEL, "--trace", "--clock", "real", "--frames", str(frames),
                               "--log-dir", os.path.join(work, "logs"), path],
                              capture_output=True, text=True, timeout=240, env=env)
        run.trace = proc.stdout
        check(proc.returncode == 0, "qel exits 0 (got %d: %s)" % (proc.returncode, proc.stderr[-400:]))
        check("frame 24" in proc.stdout, "the movie ran (trace: %r)" % proc.stdout[:200])
        check(prof.wait_closed(60), "the player closed the stream at its end")
        check(prof.error is None, "the stream decodes (%r)" % prof.error)
        return [r for r in prof.records if isinstance(r, Obj)]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def request(members):
    """A ".request" with the given (member name, encoded value) pairs, in order."""
    out = b"\x0A" + enc.u29(len(members) * 16 + 3) + enc.body(".request")
    out += b"".join(enc.body(n) for n, _ in members)
    return out + b"".join(v for _, v in members)


def answers(objs):
    return {r.get("id"): r for r in objs if r.cls == ".response"}


def error_of(resp):
    e = resp and resp.get("error")
    return (e.get("code"), e.get("message")) if isinstance(e, Obj) else None


def on_header(action):
    """Runs action(prof) once, when the session's date record arrives."""
    def hook(prof, rec):
        if isinstance(rec, Obj) and name_of(rec) == ".tlm.date":
            action(prof)
    return hook


movie = open(MOVIE, "rb").read()
v = enc.value

# 1. Requests in every shape the session must read, each answered once.
def shapes(prof):
    send = prof.conn.sendall
    send(request([("id", v(10)), ("method", v(".bufferLength.get")), ("params", v(None))]))
    send(request([("method", v(".metric.isEnabled")), ("extra", v([1, "x"])), ("params", v(".a")), ("id", v(11))]))
    send(request([("method", v(".no.such")), ("params", v(".a")), ("method", v(".metric.isEnabled")), ("id", v(12))]))
    send(request([("method", v(".metric.isEnabled")), ("params", v(".a")), ("id", b"\x05\x40\x2a\x00\x00\x00\x00\x00\x00")]))  # 13.0, a double
    send(request([("method", v(".Metric.Enable")), ("params", v(".a")), ("id", v(14))]))
    send(request([("method", v(".no.such")), ("params", v(None)), ("id", v(None))]))  # no id: no answer
    send(v(5) + v("loose") + v([1, 2]))  # top-level values that are no object: skipped
    send(enc.value({"method": ".metric.isEnabled", "id": 99}))  # an object of another class: dropped
    send(request([("method", v(".metric.isEnabled")), ("params", v(".a")), ("id", v(15))]))
    split = request([("method", v(".metric.isEnabled")), ("params", v(".split")), ("id", v(16))])
    send(split[:5])
    time.sleep(0.3)
    send(split[5:17])
    time.sleep(0.3)
    send(split[17:])
    send(request([("method", v(".player.gc")), ("params", v(None)), ("id", v(17))]))  # handled, no answer
    send(request([("method", v(".snapshot.get")), ("params", v(None)), ("id", v(18))]))
    send(request([("method", v(".bufferLength.set")), ("params", v(100)), ("id", v(19))]))
    send(request([("method", v(".bufferLength.get")), ("params", v(None)), ("id", v(20))]))
    send(request([("method", v(".metric.enable")), ("params", v(5)), ("id", v(21))]))
    send(request([("method", v(".metric.enable")), ("id", v(22))]))
    send(request([("method", v(".spanThreshold.set")), ("params", v(3.0)), ("id", v(23))]))
    big = "." + "x" * 5000
    send(request([("method", v(".metric.isEnabled")), ("params", v(big)), ("id", v(24))]))
    send(request([("method", v(".bufferLength.set")), ("params", v(1024)), ("id", v(25))]))
    send(request([("method", v(".bufferLength.get")), ("id", v(26))]))


objs = run(movie, on_header(shapes))
got = answers(objs)
ticks = [name_of(r) for r in objs if name_of(r) in (".enter", ".exit")]
# (a tick shorter than the span threshold writes no .exit)
check(ticks.count(".enter") >= 30 and ".exit.exit" not in "".join(ticks) and ticks[0] == ".enter",
      "every tick is marked entered before its .exit span (%r)" % ticks[:6])
for rid, want in [(10, ("result", 1024)), (11, ("result", True)), (12, ("result", True)), (13, ("result", True)),
                  (14, ("error", (-2, "Invalid method"))), (15, ("result", True)), (16, ("result", True)),
                  (18, ("error", (-2, "Invalid method"))), (19, ("result", True)), (20, ("result", 256)),
                  (21, ("error", (-3, "Invalid parameters"))), (22, ("error", (-3, "Invalid parameters"))),
                  (23, ("error", (-3, "Invalid parameters"))), (24, ("result", True)), (25, ("result", True)),
                  (26, ("result", 1024))]:
    r = got.get(rid)
    seen = None if r is None else (r.get("result") if want[0] == "result" else error_of(r))
    check(seen == want[1], "request %d answers %s %r (got %r)" % (rid, want[0], want[1], r))
check(None not in got and -1 not in got and 17 not in got and 99 not in got,
      "requests without an id, .player.gc and objects of other classes get no answer (%r)" % sorted(got, key=str))


# 2. The metric filter's rules, asked through ".metric.isEnabled" (each
# group starts from a filter without rules: "*" off, then on again).
FILTER_CASES = [
    ([("disable", ".rend")], [(".rend", False), (".rend.gl.swap", False), (".rend.update.object", False),
                              (".render", True), (".tlm.memory", True)]),
    ([("disable", ".rend"), ("enable", ".rend.gl")], [(".rend.gl.swap", True), (".rend.gl.lock", True),
                                                       (".rend.update", False), (".rend", False)]),
    ([("disable", ".rend"), ("enable", ".rend.gl"), ("disable", ".rend")], [(".rend.gl.swap", False)]),
    ([("disable", ".rend.*")], [(".rend", False), (".rend.x", False), (".render", True)]),
    ([("disable", ".rend.")], [(".rend.x", False), (".renders", True)]),
    ([("disable", "a.*.b")], [("a.x", False), ("a", False), ("b", True)]),
    ([("disable", "a"), ("enable", "a.b")], [("a.b", True), ("a.b.c", True), ("a.c", False), ("a", False)]),
    ([("disable", "a"), ("enable", "a.b"), ("enable", "a")], [("a.c", True), ("a.b", True)]),
    ([("disable", "*")], [(".tlm.memory", False), ("x", False)]),
    ([("disable", ".Rend")], [(".rend", True), (".Rend.x", False)]),
]


def filter_rules(prof):
    rid = 100
    for rules, asks in FILTER_CASES:
        for kind, pattern in [("disable", "*"), ("enable", "*")] + rules:
            prof.send(".metric." + kind, pattern, None)
        for name, _ in asks:
            prof.send(".metric.isEnabled", name, rid)
            rid += 1


got = answers(run(movie, on_header(filter_rules)))
rid = 100
for rules, asks in FILTER_CASES:
    for name, want in asks:
        r = got.get(rid)
        check(r is not None and r.get("result") is want,
              "after %r, %s is %s (got %r)" % (rules, name, "enabled" if want else "disabled", r))
        rid += 1


# 3. Hostile input. A pattern of 400,000 segments, and a buffer length of
# 2^28 - 1 (the buffer stays within 1 MB): the session goes on serving.
def deep_and_huge(prof):
    prof.send(".metric.disable", "a." * 400000 + "b", 40)
    prof.send(".metric.isEnabled", "a.a.a.a", 41)  # the chain's inner nodes keep the root's flag
    prof.send(".metric.enable", "a", 42)
    prof.send(".bufferLength.set", 0x0FFFFFFF, 43)
    prof.send(".bufferLength.get", None, 44)


objs = run(movie, on_header(deep_and_huge))
got = answers(objs)
check([got.get(i) and got[i].get("result") for i in (40, 41, 42, 43)] == [True, True, True, True],
      "a very deep pattern is applied and removed (%r)" % [got.get(i) for i in (40, 41, 42, 43)])
check(got.get(44) and got[44].get("result") == 1 << 20, "a huge buffer length gives a 1 MB buffer (%r)" % got.get(44))
memory = [r.get("value") for r in objs if name_of(r) == ".tlm.memory"]
# While the 400,000-segment chain is held (a reading can fall between its
# disable and the enable that replaces it when the commands come in separate
# reads, as on a busy machine) the session holds megabytes; once it is gone
# the session is small again, and at no time is it unbounded.
check(memory and memory[-1] < 4096 and max(memory) < 32768,
      "the session's memory stays bounded and ends small (%r kB)" % memory)

# Malformed bytes stop command reading for the session; records go on.
MALFORMED = [
    ("a method that is no string", request([("method", v(5)), ("params", v(None)), ("id", v(50))])),
    ("an id that is a string", request([("method", v(".bufferLength.get")), ("params", v(None)), ("id", v("x"))])),
    ("a string reference never defined", b"\x06\x20"),
    ("a traits reference never defined", b"\x0A\x15"),
    ("a marker above 0x11", b"\x12"),
]
for what, bad in MALFORMED:
    def send_bad(prof, bad=bad):
        prof.send(".bufferLength.get", None, 51)
        prof.conn.sendall(bad)
        time.sleep(0.2)
        prof.send(".bufferLength.get", None, 52)
    objs = run(movie, on_header(send_bad))
    got = answers(objs)
    first = next((i for i, r in enumerate(objs) if r.cls == ".response"), len(objs))
    check(51 in got and 52 not in got and 50 not in got, "after %s no command is served (%r)" % (what, sorted(got)))
    check(sum(1 for r in objs[first:] if name_of(r) == ".exit") >= 10, "after %s records go on" % what)

# A profiler that stops reading while the movie sends a megabyte a frame:
# past what the player holds for it, the stream ends cleanly (the bytes
# the profiler gets decode), and the movie plays to its end.
tagged = with_tag_after_first(movie, 93, b"\0\0" + hashlib.sha256(PASSWORD.encode()).digest())
stalled = {"blocks": 0}


def stall(prof, rec):
    if isinstance(rec, Obj) and name_of(rec) == "custom.block":
        stalled["blocks"] += 1
        if stalled["blocks"] == 2:
            time.sleep(6)


objs = run(tagged, stall, frames=240)
check("frame 228" in run.trace, "the movie plays to its end")
check(all(isinstance(b, bytes) and len(b) == 1 << 20 for b in
          (r.get("value") for r in objs if name_of(r) == "custom.block")), "every block arrives whole")


# 4. The telemetry tag holds two reserved bytes and then nothing or the
# 32-byte digest; a body of any other length is ignored. Script's
# Telemetry class sees the session; sendMetric checks its name only once
# detailed metrics are on.
digest = hashlib.sha256(PASSWORD.encode()).digest()
for what, body, starts in [("no digest", b"\0\0", True), ("a short digest", b"\0\0" + digest[:10], False),
                           ("a long digest", b"\0\0" + digest + b"x", False), ("one byte", b"\0", False)]:
    objs = run(with_tag_after_first(movie, 93, body), lambda prof, rec: None, frames=30)
    started = [r.get("value") for r in objs if name_of(r) == ".tlm.detailedMetrics.start"]
    check(started == ([True] if starts else []) and not any(name_of(r) == ".tlm.detailedMetrics.error" for r in objs),
          "a tag with %s %s detailed metrics (%r)" % (what, "starts" if starts else "does not start", started))
    check("script true true true true" in run.trace and ("null name 2004" if starts else "null name sent") in run.trace,
          "with a tag with %s script sees the session (%r)" % (what, run.trace))
# Without a telemetry configuration: not connected, no marker, nothing
# registers. With a profiler whose listen queue is full the connection is
# still being made: the session runs (its clock moves), but no profiler is
# connected yet.
work = tempfile.mkdtemp(prefix="qel-telemetry-wire-")
full = socket.socket()
queued = []
try:
    with open(os.path.join(work, "movie.swf"), "wb") as f:
        f.write(movie)
    out = subprocess.run([QEL, "--trace", "--frames", "6", os.path.join(work, "movie.swf")], capture_output=True,
                         text=True, timeout=120).stdout
    check("script false false false true" in out and "null name sent" in out,
          "without telemetry the script class answers its defaults (%r)" % out)
    full.bind(("127.0.0.1", 0))
    full.listen(0)
    for _ in range(3):
        c = socket.socket()
        c.setblocking(False)
        c.connect_ex(full.getsockname())
        queued.append(c)
    with open(os.path.join(work, "telemetry.cfg"), "w") as f:
        f.write("TelemetryAddress=127.0.0.1:%d\n" % full.getsockname()[1])
    out = subprocess.run([QEL, "--trace", "--clock", "real", "--frames", "6", os.path.join(work, "movie.swf")],
                         capture_output=True, text=True, timeout=120).stdout
    check("script false true true true" in out, "while the connection is being made it is not connected (%r)" % out)
finally:
    for c in queued + [full]:
        c.close()
    shutil.rmtree(work, ignore_errors=True)


# 5. The sampler over a stack of 200 frames keeps 128 ids, the last of
# them 0xFFFFFFFF; the recursing method's name follows on the stream.
objs = run(with_tag_after_first(movie, 93, b"\0\0" + digest), lambda prof, rec: None, extra_cfg="SamplerEnabled=on\n")
stacks = [r.get("value").get("callstack") for r in objs if name_of(r) == ".sampler.sample"]
# A sample may also land while the recursion passes 128 frames on its way
# down (a slow build samples it there): such a stack is whole, not cut.
cut = [st for st in stacks if st and len(st) == 128 and st[-1] == 0xFFFFFFFF]
check(cut and all(len(st) <= 128 for st in stacks if st),
      "a deep stack is cut at 128 ids (%r)" % sorted(set(len(st) for st in stacks if st)))
names = b"".join(r.get("value") for r in objs if name_of(r) == ".sampler.methodNameMap").split(b"\0")
check(any(n.endswith(b"::deep") for n in names), "the recursing method is named (%r)" % names[:12])

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("telemetry wire: all checks passed")
