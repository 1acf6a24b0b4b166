#!/usr/bin/env python3
"""Runs a movie through qel with a telemetry configuration pointing at the
profiler peer on loopback and checks what arrives: the session header, the
player's records, each frame's spans and metrics, the answers to commands,
a metric switched off, and the telemetry tag with the right and the wrong
password digest. Usage: telemetry_peer.py QEL MOVIE.swf"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from profiler import Obj, Profiler, name_of  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from swf_tags import with_tag_after_first  # noqa: E402

QEL, MOVIE = sys.argv[1], sys.argv[2]
PASSWORD = "secret"
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)


def with_telemetry_tag(swf, digest):
    """The movie with a telemetry tag (two reserved bytes and the digest,
    or nothing) after its first tag."""
    return with_tag_after_first(swf, 93, b"\0\0" + (digest or b""))


def run(movie_bytes, extra_cfg="", on_record=None, frames=48, stays_connected=True):
    prof = Profiler()
    prof.on_record = on_record
    work = tempfile.mkdtemp(prefix="qel-telemetry-")
    try:
        path = os.path.join(work, "movie.swf")
        with open(path, "wb") as f:
            f.write(movie_bytes)
        with open(os.path.join(work, "telemetry.cfg"), "w") as f:
            f.write("TelemetryAddress=127.0.0.1:%d\nTelemetryPassword=%s\n%s" % (prof.port, PASSWORD, extra_cfg))
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
        proc = subprocess.run([QEL, "--trace", "--clock", "real", "--frames", str(frames),
                               "--log-dir", os.path.join(work, "logs"), path],
                              capture_output=True, text=True, timeout=120, env=env)
        check(proc.returncode == 0, "qel exits 0 (got %d: %s)" % (proc.returncode, proc.stderr[-400:]))
        check("frame 12" in proc.stdout, "the movie ran (trace: %r)" % proc.stdout[:200])
        if stays_connected:
            check("connected true" in proc.stdout, "the script Telemetry class sees the connection")
        run.trace = proc.stdout
        check(prof.wait_closed(30), "the player closed the stream at its end")
        check(prof.error is None, "the stream decodes (%r)" % prof.error)
        return prof.records
    finally:
        shutil.rmtree(work, ignore_errors=True)


def values(records, name):
    return [r.get("value") for r in records if isinstance(r, Obj) and r.cls == ".value" and name_of(r) == name]


movie = open(MOVIE, "rb").read()

# 1. A plain session, steered by commands.
state = {"frames_seen": 0, "disabled": False}


def steer(prof, rec):
    if isinstance(rec, Obj) and name_of(rec) == ".tlm.date":
        prof.send(".bufferLength.set", 256, 1)   # a flush every frame
        prof.send(".no.such.method", None, 2)
        prof.send(".metric.isEnabled", ".swf.frame", 3)
        prof.send(".bufferLength.set", 256.0, 5)  # a double: refused
    if isinstance(rec, Obj) and name_of(rec) == ".swf.frame":
        state["frames_seen"] += 1
        if state["frames_seen"] == 5 and not state["disabled"]:
            state["disabled"] = True
            prof.send(".metric.disable", ".swf", 4)


records = run(movie, on_record=steer)
objs = [r for r in records if isinstance(r, Obj)]
check(not values(objs, "custom.frames") and "no error" in run.trace,
      "custom metrics do nothing before the telemetry tag")
check(len(objs) > 2 and name_of(objs[0]) == ".tlm.version" and objs[0].get("value") == "3,1",
      "the first record is .tlm.version 3,1")
check(len(objs) > 2 and name_of(objs[1]) == ".tlm.date" and isinstance(objs[1].get("value"), float)
      and objs[1].get("value") > 1.5e12, "the second record is .tlm.date")
check(values(objs, ".player.version") == ["11,4,402,265"], "the player's version")
check(values(objs, ".player.type") == ["Qel"], "the player's type")
check(len(values(objs, ".player.instance")) == 1, "the player's instance")
check(values(objs, ".tlm.category.disable").count("sampler") == 1, "the sampler category is reported off")
check(any(name_of(r).startswith(".mem.") for r in objs if r.cls == ".value"), "memory metrics arrive")
spans = [r for r in objs if r.cls == ".span"]
check(sum(1 for r in spans if name_of(r) == ".exit") >= 20, "each frame's .exit span arrives")
check(all(isinstance(r.get("span"), (int, float)) and r.get("delta") >= 0 for r in spans), "spans carry span and delta")
check(len(values(objs, ".tlm.memory")) >= 1 and all(isinstance(v, int) and v > 0 for v in values(objs, ".tlm.memory")),
      "the session reports its memory")
check(len(values(objs, ".tlm.txtime")) >= 1, "the session reports its transmit time")
responses = {r.get("id"): r for r in objs if r.cls == ".response"}
check(1 in responses and responses[1].get("result") is True, "buffer length set answers true")
err = responses.get(2) and responses[2].get("error")
check(isinstance(err, Obj) and err.get("code") == -2 and err.get("message") == "Invalid method"
      and err.get("data") is None and responses[2].get("result") is None, "an unknown method gets -2 Invalid method")
check(3 in responses and responses[3].get("result") is True, "isEnabled answers true")
err5 = responses.get(5) and responses[5].get("error")
check(isinstance(err5, Obj) and err5.get("code") == -3 and err5.get("message") == "Invalid parameters",
      "a double buffer length gets -3 Invalid parameters")
check(4 in responses, "the disable command is answered")
if 4 in responses:
    at = objs.index(responses[4])
    before = [r for r in objs[:at] if name_of(r) == ".swf.frame"]
    after = [r for r in objs[at:] if name_of(r) == ".swf.frame"]
    check(len(before) >= 5 and not after, "a disabled metric stops (%d before, %d after)" % (len(before), len(after)))
    check(any(name_of(r) == ".exit" for r in objs[at:]), "other metrics go on after the disable")

# 2. The telemetry tag with the digest of the configured password.
right = hashlib.sha256(PASSWORD.encode()).digest()
records = run(with_telemetry_tag(movie, right), extra_cfg="SamplerEnabled=true\n", frames=24)
objs = [r for r in records if isinstance(r, Obj)]
check(values(objs, ".tlm.detailedMetrics.start") == [True], "the right digest starts detailed metrics")
check("customMetrics" in values(objs, ".tlm.category.start"), "custom metrics start")
check(not values(objs, ".tlm.detailedMetrics.error"), "no password error with the right digest")
check(values(objs, "custom.frames") == [6], "Telemetry.sendMetric from script arrives")
check("sampler" in values(objs, ".tlm.category.start"), "the sampler starts with detailed metrics")
samples = [r.get("value") for r in objs if name_of(r) == ".sampler.sample"]
check(len(samples) >= 3 and all(isinstance(v, Obj) and v.cls == "Sampler_sample" and v.get("numticks") >= 1 for v in samples),
      "the sampler sends samples (%d)" % len(samples))
stacks = [v.get("callstack") for v in samples if isinstance(v, Obj) and v.get("callstack")]
check(stacks and all(all(isinstance(i, int) and i >= 1 for i in st) for st in stacks), "samples carry method-id stacks")
names = b"".join(v for v in values(objs, ".sampler.methodNameMap") if isinstance(v, bytes)).split(b"\0")
check(any(b"spin" in n for n in names), "the method names include the movie's function (%r)" % names[:8])
check(len(values(objs, ".sampler.averageInterval")) >= 1, "the sampler reports its intervals")
info = values(objs, "custom.info")
check(len(info) == 1 and isinstance(info[0], Obj) and info[0].get("label") == "six"
      and info[0].get("list", {}).get("dense") == [1, 2.5, "three"], "an object metric arrives with its members (%r)" % info)
custom_spans = [r for r in objs if r.cls == ".spanValue" and name_of(r) == "custom.span"]
check(len(custom_spans) == 1 and custom_spans[0].get("value") == "done", "Telemetry.sendSpanMetric arrives")
check("error 2004" in run.trace, "a metric name with a leading full stop throws ArgumentError 2004")

# 3. A wrong digest.
records = run(with_telemetry_tag(movie, hashlib.sha256(b"other").digest()), frames=24)
objs = [r for r in records if isinstance(r, Obj)]
check(values(objs, ".tlm.detailedMetrics.error") == ["Wrong password"], "a wrong digest reports Wrong password")
check(not values(objs, ".tlm.detailedMetrics.start"), "a wrong digest starts nothing")

# 4. A tag without a digest starts detailed metrics whatever the password.
records = run(with_telemetry_tag(movie, None), frames=24)
objs = [r for r in records if isinstance(r, Obj)]
check(values(objs, ".tlm.detailedMetrics.start") == [True], "a tag without a digest starts detailed metrics")

# 5. A profiler that goes away mid-run: the session ends, the movie plays on.
def hang_up(prof, rec):
    if isinstance(rec, Obj) and name_of(rec) == ".swf.frame" and not getattr(prof, "gone", False):
        prof.gone = True
        prof.send(".bufferLength.set", 256, None)
        prof.conn.shutdown(2)


records = run(movie, on_record=hang_up, frames=48, stays_connected=False)
check("frame 36" in run.trace, "the movie plays on to its end after the hang-up")
check(any(name_of(r) == ".swf.frame" for r in records if isinstance(r, Obj)), "records arrived before the hang-up")

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("telemetry peer: all checks passed")
