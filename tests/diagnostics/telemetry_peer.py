#!/usr/bin/env python3
"""Runs a movie through qel with a telemetry configuration pointing at the
profiler peer on loopback and checks what arrives: the session header, the
player's records, each frame's spans and metrics, the answers to commands,
a metric switched off, and the telemetry tag with the right and the wrong
password digest, and the display mode each render mode reports. Usage:
telemetry_peer.py QEL MOVIE.swf [QELPACK], or telemetry_peer.py QEL --paint MOVIE.swf
for the rasteriser's paint spans alone, or telemetry_peer.py QEL --surfaces
MOVIE.swf QELPACK for the cached surfaces' regions in render modes cpu and gpu."""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from profiler import Date, Dict, Obj, Profiler, Ref, Typed, Vec, VecList, Xml, name_of  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from swf_tags import with_tag_after_first  # noqa: E402

QEL, MOVIE = sys.argv[1], sys.argv[2]
QELPACK = sys.argv[3] if len(sys.argv) > 3 else None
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


DESCRIPTOR = """<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.vexli.com/qel/application/2.7">
  <id>com.vexli.qel.tests.telemetry</id>
  <versionNumber>1.0</versionNumber>
  <initialWindow><content>movie.swf</content><renderMode>%s</renderMode></initialWindow>
</application>
"""


def run(movie_bytes, extra_cfg="", on_record=None, frames=48, stays_connected=True, extra_args=(), render_mode=None):
    """Runs the bare movie, or with a render mode the movie packed in a
    bundle whose descriptor asks for that mode."""
    prof = Profiler()
    prof.on_record = on_record
    work = tempfile.mkdtemp(prefix="qel-telemetry-")
    try:
        path = os.path.join(work, "movie.swf")
        with open(path, "wb") as f:
            f.write(movie_bytes)
        cfg_dir = work
        if render_mode:
            os.mkdir(os.path.join(work, "movies"))
            shutil.move(path, os.path.join(work, "movies", "movie.swf"))
            with open(os.path.join(work, "application.xml"), "w") as f:
                f.write(DESCRIPTOR % render_mode)
            path = os.path.join(work, "app.bundle")
            subprocess.run([QELPACK, os.path.join(work, "application.xml"), path, "--movies",
                            os.path.join(work, "movies")], check=True, capture_output=True, timeout=120)
            cfg_dir = path
        with open(os.path.join(cfg_dir, "telemetry.cfg"), "w") as f:
            f.write("TelemetryAddress=127.0.0.1:%d\nTelemetryPassword=%s\n%s" % (prof.port, PASSWORD, extra_cfg))
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
        proc = subprocess.run([QEL, "--trace", "--clock", "real", "--frames", str(frames),
                               "--log-dir", os.path.join(work, "logs")] + [
                                  a.replace("@WORK@", work) for a in extra_args] + [path],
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


def timed_spans(records):
    """The spans as (name, start, end) in the session's microseconds: each
    span's delta is the time since the span written before it ended."""
    out, now = [], 0
    for r in records:
        if isinstance(r, Obj) and r.cls in (".span", ".spanValue"):
            now += r.get("delta")
            out.append((name_of(r), now - r.get("span"), now))
    return out


def paint_spans(paint_movie):
    """The rasteriser's paints, each a ".rend.paintbits" span inside the
    span of the work it paints for: a render pass (".rend.update", written
    with display-object capture on) or a BitmapData.draw."""
    def every_span(prof, rec):
        if isinstance(rec, Obj) and name_of(rec) == ".tlm.date":
            prof.send(".spanThreshold.set", 0, 1)

    records = run(with_telemetry_tag(paint_movie, hashlib.sha256(PASSWORD.encode()).digest()),
                  extra_cfg="DisplayObjectCapture=on\n", frames=24, on_record=every_span, stays_connected=False,
                  extra_args=("--png-every", "1", "@WORK@"))
    check("drawn ffff0000 0" in run.trace, "the draws painted what they hold (%r)" % run.trace[:200])
    spans = timed_spans(records)
    paints = [s for s in spans if s[0] == ".rend.paintbits"]
    passes = [s for s in spans if s[0] == ".rend.update"]
    draws = [s for s in spans if s[0] == ".rend.bitmapdata.draw"]

    def inside(outer):
        return [p for p in paints if outer[1] <= p[1] and p[2] <= outer[2]]

    check(paints and all(any(p in inside(o) for o in passes + draws) for p in paints),
          "every paint lies inside a render pass or a draw (%d paints, %d passes, %d draws)"
          % (len(paints), len(passes), len(draws)))
    check(passes and all(inside(o) for o in passes), "every render pass holds its paints")
    # The kept picture's surface is painted once, inside the pass that
    # reports it rebuilt, just before that report; so is the picture in its
    # cacheAsBitmapMatrix space, once rendered before the walk when it is
    # added and once by the walk when its child moves.
    last, before_rebuilt = None, []
    for r in records:
        if isinstance(r, Obj) and r.cls in (".span", ".spanValue"):
            last = r
        elif isinstance(r, Obj) and name_of(r) == ".rend.update.surface" and r.get("value").get("name") != "farMatrix":
            before_rebuilt.append(name_of(last))
    check(before_rebuilt == [".rend.paintbits"] * 3, "each surface's rebuild is a paint of its own (%r)" % before_rebuilt)
    # The second picture added with it, rendered before the walk too, is
    # drawn in a pass of its own (another dirty rectangle): told rebuilt
    # there, once.
    far = [name_of(r) for r in records if isinstance(r, Obj) and name_of(r) in
           (".rend.update.surface", ".rend.update.cached.surface") and r.get("value").get("name") == "farMatrix"]
    check(far[:1] == [".rend.update.surface"] and far.count(".rend.update.surface") == 1,
          "a picture rendered before the walk and drawn in a later pass is told rebuilt, once (%r)" % far)
    check(any(len(inside(o)) >= 2 for o in passes), "the pass of the rebuild paints the surface and the stage")
    # The empty shape's draw has nothing to paint.
    check([len(inside(d)) for d in draws] == [1, 0], "a shape's draw is one paint, an empty shape's none (%r)"
          % [len(inside(d)) for d in draws])
    # Once nothing changes, the frames paint nothing.
    exits_after = [s for s in spans if s[0] == ".exit" and passes and s[1] > passes[-1][2]]
    check(len(exits_after) >= 10 and not [p for p in paints if p[1] > max(o[2] for o in passes + draws)],
          "the frames after the last change paint nothing (%d frames)" % len(exits_after))


SURFACE_NAMES = (".rend.update.surface", ".rend.update.cached.surface")


def surface_regions(movie_bytes, render_mode):
    """The cached surfaces' region records of a run in that render mode, in
    order: (record, object name, xmin, xmax, ymin, ymax, modified)."""
    def every_span(prof, rec):
        if isinstance(rec, Obj) and name_of(rec) == ".tlm.date":
            prof.send(".spanThreshold.set", 0, 1)

    records = run(with_telemetry_tag(movie_bytes, hashlib.sha256(PASSWORD.encode()).digest()),
                  extra_cfg="DisplayObjectCapture=on\n", frames=24, on_record=every_span, stays_connected=False,
                  render_mode=render_mode, extra_args=("--png-every", "1", "@WORK@"))
    out = []
    for r in records:
        if isinstance(r, Obj) and name_of(r) in SURFACE_NAMES:
            v = r.get("value")
            out.append((name_of(r), v.get("name")) + tuple(v.get(k) for k in ("xmin", "xmax", "ymin", "ymax"))
                       + (v.get("modified"),))
    return out


def surfaces(movie_bytes):
    cpu = surface_regions(movie_bytes, "cpu")
    gpu = surface_regions(movie_bytes, "gpu")
    check(gpu == cpu, "render mode gpu reports the cached surfaces as cpu does (cpu %r, gpu %r)" % (cpu, gpu))
    rebuilt, cached = SURFACE_NAMES
    for mode, regions in (("cpu", cpu), ("gpu", gpu)):
        def of(name):
            return [(r[0],) + r[2:6] for r in regions if r[1] == name]
        # Drawn first, then from its picture while the shape passes over it.
        check(of("kept") == [(rebuilt, 20, 40, 20, 40)] + [(cached, 20, 40, 20, 40)] * 3,
              "%s: a cached sprite reports its rebuild, then a draw for each frame a shape crosses it (%r)"
              % (mode, of("kept")))
        # The blur of 4 pixels spreads 2 a side; the fade draws the
        # filtered picture again.
        check(of("filtered") == [(rebuilt, 118, 142, 18, 42), (rebuilt, 118, 142, 20, 44), (cached, 118, 142, 20, 44)],
              "%s: a filtered sprite reports its filtered bounds, rebuilt and drawn faded (%r)" % (mode, of("filtered")))
        # Nested: each rebuild of the outer sprite draws the inner one into
        # it first, rebuilt when its child moved and from its picture when
        # only the outer one's shape changed.
        check(of("outer") == [(rebuilt, 60, 90, 60, 90)] * 3
              and of("nested") == [(rebuilt, 65, 75, 65, 75), (rebuilt, 67, 77, 65, 75), (cached, 67, 77, 65, 75)],
              "%s: a cached sprite nested in another reports where it lies on the stage (%r, %r)"
              % (mode, of("outer"), of("nested")))
        order = [r[1] for r in regions if r[1] in ("outer", "nested")]
        check(order == ["nested", "outer"] * 3, "%s: the nested surface is told before the one it is drawn in (%r)"
              % (mode, order))
        # Kept in its matrix's space: rebuilt when its child moves 3 pixels.
        m = of("inMatrix")
        check(len(m) == 2 and all(r[0] == rebuilt for r in m) and m[1][1] - m[0][1] == 3 and m[1][2] - m[0][2] == 3
              and m[0][3:] == m[1][3:], "%s: a sprite kept in its cacheAsBitmapMatrix space reports its rebuilds (%r)"
              % (mode, m))
        # The cached sprite inside it lies in the matrix's space (twice the
        # stage's): its 4-pixel square at (6, 6) covers (12, 20) there, from
        # the corner of the content; the content's corner lies at (160, 60)
        # on the stage, then, with the square beside it moved 3 pixels
        # right, (6, 0) there and (163, 60) on the stage. Moved by whole
        # pixels in that space, its picture is drawn again unchanged.
        check(of("inner") == [(rebuilt, 172, 180, 72, 80), (cached, 169, 177, 72, 80)],
              "%s: a cached sprite inside one kept in its cacheAsBitmapMatrix space reports where its pixels lie"
              " from that one's place on the stage (%r)" % (mode, of("inner")))
        order = [r[1] for r in regions if r[1] in ("inMatrix", "inner")]
        check(order == ["inner", "inMatrix"] * 2, "%s: the surface inside the matrix's picture is told before it (%r)"
              % (mode, order))
        # Half alpha composites the same picture; a red multiplier colours
        # its shapes as they are drawn into it: rendered again.
        check(of("tinted") == [(rebuilt, 200, 220, 120, 140), (cached, 200, 220, 120, 140),
                               (rebuilt, 200, 220, 120, 140)],
              "%s: a cached sprite fading draws its picture again, tinted it is rebuilt (%r)" % (mode, of("tinted")))
        # Moved 60 whole pixels: drawn from its picture at the new place.
        check(of("moved") == [(rebuilt, 20, 40, 120, 140), (cached, 80, 100, 120, 140)],
              "%s: a cached sprite moved by whole pixels is drawn from its picture (%r)" % (mode, of("moved")))
        # The nested sprite was drawn in the first frame only; when the
        # outer one is rebuilt in the ninth, its picture is still there.
        check(of("host") == [(rebuilt, 20, 50, 200, 230)] * 2
              and of("guest") == [(rebuilt, 25, 35, 205, 215), (cached, 25, 35, 205, 215)],
              "%s: a nested cached sprite keeps its picture while the one it lies in is drawn from its own (%r, %r)"
              % (mode, of("host"), of("guest")))
        check(all(r[6] is True for r in regions), "%s: each surface's object was told of before (%r)"
              % (mode, [r for r in regions if r[6] is not True][:2]))


def only(label, checks, movie_path):
    """Runs one part of the checks on its own movie and ends the script."""
    checks(open(movie_path, "rb").read())
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("telemetry %s: all checks passed" % label)
    sys.exit(0)


if MOVIE == "--surfaces":
    QELPACK = sys.argv[4]
    only("surface regions", surfaces, sys.argv[3])
if MOVIE == "--paint":
    only("paint spans", paint_spans, sys.argv[3])

movie = open(MOVIE, "rb").read()

# 1. A plain session, steered by commands.
state = {"frames_seen": 0, "disabled": False, "exits": 0}


def steer(prof, rec):
    if isinstance(rec, Obj) and name_of(rec) == ".exit":
        state["exits"] += 1
        if state["exits"] == 16:  # the movie registered its handlers in frame 6
            prof.send("echo", [1], 20)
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
objs_plain = objs
check(not values(objs, "custom.frames") and "no error" in run.trace,
      "custom metrics do nothing before the telemetry tag")
check(len(objs) > 2 and name_of(objs[0]) == ".tlm.version" and objs[0].get("value") == "3,1",
      "the first record is .tlm.version 3,1")
check(len(objs) > 2 and name_of(objs[1]) == ".tlm.date" and isinstance(objs[1].get("value"), float)
      and objs[1].get("value") > 1.5e12, "the second record is .tlm.date")
check(values(objs, ".player.version") == ["11,4,402,265"], "the player's version")
check(values(objs, ".player.type") == ["Qel"], "the player's type")
check(len(values(objs, ".player.instance")) == 1, "the player's instance")
caps = values(objs, ".platform.capabilities")
check(values(objs, ".player.scriptplayerversion") == [13] and len(caps) == 1
      and re.fullmatch(r"&M=[^&]+&R=\d+x\d+&COL=color&AR=1&OS=[^&]+&ARCH=ARM&L=[a-z]+&IME=false&PR32=true"
                       r"&PR64=false&LS=[^&]+", caps[0]),
      "the root movie's version, then the platform's capabilities string (%r, %r)"
      % (values(objs, ".player.scriptplayerversion"), caps))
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
err20 = responses.get(20) and responses[20].get("error")
check(isinstance(err20, Obj) and err20.get("code") == -2 and err20.get("message") == "Invalid method",
      "a script command before detailed metrics gets -2 Invalid method (%r)" % responses.get(20))
check("register true" in run.trace and "register again false" in run.trace, "a name registers once")
check("unregister true true" in run.trace, "unregistering answers true, also for a name never registered")
check("register null false" in run.trace, "a null handler does not register")
check("register error 2004" in run.trace, "a command name with a leading full stop throws ArgumentError 2004")
check(not values(objs, ".player.bitmapdata") and not any(name_of(r) == ".rend.update" for r in objs),
      "no regions without the displayobjects category")
check(4 in responses, "the disable command is answered")
if 4 in responses:
    at = objs.index(responses[4])
    before = [r for r in objs[:at] if name_of(r) == ".swf.frame"]
    after = [r for r in objs[at:] if name_of(r) == ".swf.frame"]
    check(len(before) >= 5 and not after, "a disabled metric stops (%d before, %d after)" % (len(before), len(after)))
    check(any(name_of(r) == ".exit" for r in objs[at:]), "other metrics go on after the disable")

# 2. The telemetry tag with the digest of the configured password.
right = hashlib.sha256(PASSWORD.encode()).digest()


def script_commands(prof, rec):
    # custom.frames is sent right after the handlers are registered.
    if isinstance(rec, Obj) and name_of(rec) == "custom.frames":
        prof.send("echo", [1, "a", 2.5, {"k": [True, None]}], 30)
        prof.send("fail", None, 31)
        prof.send("throwText", [], 32)
        prof.send("nothing", [], 33)
        prof.send("argKind", "not an array", 34)
        prof.send("argKind", [5, {"label": "six"}], 35)
        prof.send("gone", [], 36)
        prof.send("echo", [2], None)  # no id: no answer
        prof.send("argKind", [1, {"label": "last"}], 37)
        prof.send("kinds", [], 38)
        # In the message the request is complex value 0, these params 1,
        # and their complex elements 2, 3, ... in order.
        prof.send("describe", [Date(86400000.0), Xml('<a b="2"><c/><d/></a>'), b"\x07\x08\x09",
                               Vec(0x0D, [1, -3], True), Vec(0x0E, [4000000000]), Vec(0x0F, [2.5]),
                               Vec(0x10, ["e"], type=""), Vec(0x10, ["f", "g"]),
                               Dict([("k", "v"), (7, "dropped")]), [Ref(0x09, 11)],
                               {"me": Ref(0x0A, 12), "other": {"z": 1}}, Ref(0x0A, 13),
                               Typed("test.Spot", [("x", 4), ("label", "far"), ("hidden", 5)]),
                               Typed("no.such.Alias", [("w", 1)])], 39)


records = run(with_telemetry_tag(movie, right), extra_cfg="SamplerEnabled=true\n", frames=24,
              on_record=script_commands)
objs = [r for r in records if isinstance(r, Obj)]
answers = {r.get("id"): r for r in objs if r.cls == ".response"}
echo = answers.get(30) and answers[30].get("result")
check(isinstance(echo, dict) and echo.get("dense")[:3] == [1, "a", 2.5]
      and isinstance(echo["dense"][3], Obj) and echo["dense"][3].get("k", {}).get("dense") == [True, None]
      and answers[30].get("error") is None, "a script handler's result answers its command (%r)" % answers.get(30))
err31 = answers.get(31) and answers[31].get("error")
check(isinstance(err31, Obj) and err31.get("code") == 7 and err31.get("message") == "x"
      and answers[31].get("result") is None, "a handler that throws an Error answers its id and message (%r)" % answers.get(31))
err32 = answers.get(32) and answers[32].get("error")
check(isinstance(err32, Obj) and err32.get("code") == -1 and err32.get("message") == "Unknown error",
      "a handler that throws a string answers -1 Unknown error (%r)" % answers.get(32))
check(33 in answers and answers[33].get("result") is None and answers[33].get("error") is None,
      "a handler that returns nothing answers null (%r)" % answers.get(33))
check(answers.get(34) and answers[34].get("result") == "null", "params that are no array reach the handler as null")
check(answers.get(35) and answers[35].get("result") == "array 2 six", "array params reach the handler (%r)" % answers.get(35))
err36 = answers.get(36) and answers[36].get("error")
check(isinstance(err36, Obj) and err36.get("code") == -2, "an unregistered command gets -2 Invalid method (%r)" % answers.get(36))
check(answers.get(37) and answers[37].get("result") == "array 2 last" and None not in answers,
      "a command without an id gets no answer, and the next is served")
kinds = answers.get(38) and answers[38].get("result")
if isinstance(kinds, Obj):
    k = kinds.members
    for key, want in [("date", ("date", 86400000.0)), ("xml", b'<a b="1">\n  <c/>\n</a>'), ("bytes", b"\x01\x02\xfa"),
                      ("ints", [1, -2]), ("uints", [4000000000]), ("doubles", [1.5]), ("objects", ["s", 3]),
                      ("dict", {"'5'": "five"}), ("holes", {"dense": [1, 2], "assoc": {"3": 4}}), ("fn", None)]:
        check(k.get(key) == want, "a command's result carries %s as %r (%r)" % (key, want, k.get(key)))
    check(isinstance(k.get("objects"), VecList) and k["objects"].type == "",
          "an untyped vector goes with an empty type name (%r)" % getattr(k.get("objects"), "type", None))
    check(k.get("first") is k.get("second") and isinstance(k.get("first"), Obj) and k["first"].get("n") == 1,
          "an object met twice is sent once and referred to")
    check(k.get("self") is kinds, "an object that holds itself refers back to itself")
    spot = k.get("spot")
    check(isinstance(spot, Obj) and spot.cls == "test.Spot" and spot.members == {"x": 1, "label": "spot"},
          "an object of a class with an alias goes as that class with its public members (%r)" % spot)
    check(kinds.cls == "", "an object of no alias goes as an anonymous object (%r)" % kinds.cls)
else:
    check(False, "the kinds command answers an object (%r)" % answers.get(38))
described = (answers.get(39) and answers[39].get("result") or "").split("|")
for i, want in enumerate(["Date 86400000", "XML 2 2", "ByteArray 3 7 8", "int 1,-3 true", "uint 4000000000 false",
                          "Number 2.5 false", "Vector.<Object> 1 e", "Vector.<*> 2 f", "Dictionary string:k=v",
                          "Array 1 true", "Object true true", "Object false false",
                          "Spot 4 far", "Object false false"]):
    got = described[i] if i < len(described) else None
    check(got == want, "the profiler's parameter %d reaches script as %r (%r)" % (i, want, got))
check(values(objs, ".tlm.detailedMetrics.start") == [True], "the right digest starts detailed metrics")

def kinds_only(prof, rec):
    if isinstance(rec, Obj) and name_of(rec) == "custom.frames":
        prof.send("kinds", [], 40)


# Content of SWF 9 sends a Dictionary as a plain object of its keys.
movie9 = movie[:3] + b"\x09" + movie[4:]
answers9 = {r.get("id"): r for r in run(with_telemetry_tag(movie9, right), frames=32, on_record=kinds_only)
            if isinstance(r, Obj) and r.cls == ".response"}
dict9 = answers9.get(40) and isinstance(answers9[40].get("result"), Obj) and answers9[40].get("result").get("dict")
check(isinstance(dict9, Obj) and dict9.members == {"5": "five"}, "a SWF 9 movie's Dictionary goes as an object (%r)" % dict9)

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
chosen = values(objs, "custom.chosen")
check(len(chosen) == 1 and isinstance(chosen[0], Obj) and chosen[0].cls == ""
      and set(chosen[0].members) == {"keep", "extra", "nullName", "boom", "inner", "spot"}
      and chosen[0].get("keep") == "k" and chosen[0].get("extra") == 7 and chosen[0].get("nullName") == 2007,
      "ObjectEncoding.dynamicPropertyWriter chooses an object metric's members (%r)" % chosen)
if chosen and isinstance(chosen[0], Obj):
    inner, boom, spot = chosen[0].get("inner"), chosen[0].get("boom"), chosen[0].get("spot")
    check(isinstance(inner, Obj) and inner.members == {"keep": 2, "extra": 7, "nullName": 2007},
          "the writer chooses a nested object's members too (%r)" % inner)
    check(isinstance(boom, Obj) and boom.members == {"keep": "b", "extra": 7, "nullName": 2007},
          "a writer that throws keeps what it wrote (%r)" % boom)
    check(isinstance(spot, Obj) and spot.cls == "test.Spot" and spot.members == {"x": 1, "label": "spot"},
          "a sealed aliased object keeps its members under a writer (%r)" % spot)
unchosen = values(objs, "custom.unchosen")
check(len(unchosen) == 1 and isinstance(unchosen[0], Obj) and unchosen[0].members == {"keep": "k", "drop": "d"},
      "with the writer cleared an object metric carries its own members (%r)" % unchosen)
custom_spans = [r for r in objs if r.cls == ".spanValue" and name_of(r) == "custom.span"]
check(len(custom_spans) == 1 and custom_spans[0].get("value") == "done", "Telemetry.sendSpanMetric arrives")
check("error 2004" in run.trace, "a metric name with a leading full stop throws ArgumentError 2004")

# 2b. Allocation traces: the objects script makes, with their types and
# stacks, the collector's large allocations, and the frees of both.
records = run(with_telemetry_tag(movie, right),
              extra_cfg="ScriptObjectAllocationTraces=on\nAllGCAllocationTraces=on\n", frames=24)
objs = [r for r in records if isinstance(r, Obj)]
started = values(objs, ".tlm.category.start")
check("alloctraces" in started and "allalloctraces" in started, "the allocation trace categories start (%r)" % started)
news = [v for v in values(objs, ".memory.newObject") if isinstance(v, Obj)]
check(len(news) >= 1000 and all(v.cls == "Memory_objectAllocation" and v.get("size", 0) > 0 for v in news),
      "new objects are reported (%d)" % len(news))
check(any(v.get("type") == "[object Object]" for v in news), "an object's type is its class")
for kind in ("[class String]", "[class Namespace]"):
    check(any(v.get("type") == kind for v in news), "new %s values are reported" % kind)
check(all(isinstance(v.get("allocstack"), list) and v.get("allocstack") for v in news),
      "each new object carries the stack of the script that made it")
allocs = [v for v in values(objs, ".memory.newAlloc") if isinstance(v, Obj)]
check(allocs and all(v.cls == "Memory_allocation" and v.get("size") >= 1024 for v in allocs),
      "large collector allocations are reported at the threshold (%d)" % len(allocs))
names = b"".join(v for v in values(objs, ".sampler.methodNameMap") if isinstance(v, bytes)).split(b"\0")
check(any(b"makeGarbage" in n for n in names), "the allocating method's name is sent")
seen = set()
bad_delete = 0
deletes = 0
for r in objs:
    v = r.get("value") if r.cls == ".value" else None
    if isinstance(v, Obj) and v.cls in ("Memory_objectAllocation", "Memory_allocation"):
        seen.add(v.get("id"))
    elif isinstance(v, Obj) and v.cls == "Memory_deallocation":
        deletes += 1
        if v.get("id") not in seen:
            bad_delete += 1
check(deletes > 0 and bad_delete == 0, "frees follow the reports of what they free (%d, %d unknown)" % (deletes, bad_delete))
check(not values(objs, ".sampler.sample"), "without the sampler category no samples are taken")

# 2b'. The sampler and the allocation traces together: a sample that meets
# a method for the first time makes its name, a string the traces report.
records = run(with_telemetry_tag(movie, right), extra_cfg="SamplerEnabled=on\nScriptObjectAllocationTraces=on\n",
              frames=24)
objs = [r for r in records if isinstance(r, Obj)]
check(len(values(objs, ".sampler.sample")) >= 3 and len(values(objs, ".memory.newObject")) >= 1000,
      "samples and allocation traces arrive together (%d, %d)"
      % (len(values(objs, ".sampler.sample")), len(values(objs, ".memory.newObject"))))

# 2c. Display-object regions: each render pass's redrawn area, and the
# bitmaps made and written, tagged with their identifiers.
def every_span(prof, rec):
    if isinstance(rec, Obj) and name_of(rec) == ".tlm.date":
        prof.send(".spanThreshold.set", 0, 1)


records = run(with_telemetry_tag(movie, right), extra_cfg="DisplayObjectCapture=on\n", frames=16,
              on_record=every_span, extra_args=("--png-every", "1", "@WORK@"))
objs = [r for r in records if isinstance(r, Obj)]
check("displayobjects" in values(objs, ".tlm.category.start"), "the displayobjects category starts")
updates = [r.get("value") for r in objs if r.cls == ".spanValue" and name_of(r) == ".rend.update"]
check(updates and all(isinstance(v, Obj) and v.cls == ".region" and v.get("name") is None
                      and v.get("symbolname") is None and v.get("modified") is False
                      and 0 <= v.get("xmin") < v.get("xmax") and 0 <= v.get("ymin") < v.get("ymax") for v in updates),
      "each render pass reports the region it redrew (%r)" % updates[:2])
redrawn = [v for v in values(objs, ".rend.update.object") if isinstance(v, Obj)]
own = [v for v in redrawn if v.get("name") == "root1"]
check(len(own) >= 2 and own[0].get("modified") is False and all(v.get("modified") is True for v in own[1:])
      and all(v.cls == ".region" for v in own), "a redrawn object reports its region, and later as modified (%r)" % own[:3])
check(own and all(v.get("symbolname") == "TelemetryMovie" for v in own)
      and any(v.get("xmax") > v.get("xmin") for v in own),
      "the region of a drawn object names its class, the root's the document class from its first report (%r)"
      % own[:2])
lines = [r.get("value") for r in objs if r.cls == ".spanValue" and name_of(r) == ".rend.update.object.text"]
check(lines and all(isinstance(v, Obj) and v.cls == ".region" and v.get("name") == "line"
                    and v.get("symbolname") == "TextLine" and v.get("xmax") > v.get("xmin") for v in lines)
      and not any(v.get("name") == "line" for v in redrawn),
      "a text-engine line reports its regions as text spans (%r)" % lines[:2])
rebuilt = [v for v in values(objs, ".rend.update.surface") if isinstance(v, Obj) and v.get("name") == "kept"]
cached = [v for v in values(objs, ".rend.update.cached.surface") if isinstance(v, Obj) and v.get("name") == "kept"]
check(rebuilt and len(cached) > len(rebuilt)
      and all([v.get(k) for k in ("xmin", "xmax", "ymin", "ymax")] == [20, 40, 20, 40] for v in rebuilt + cached)
      and rebuilt[0].get("symbolname") == "Sprite" and all(v.get("modified") is True for v in cached),
      "a cached surface reports its rebuilds and, more often, its draws from the cache (%r, %r)" % (rebuilt, cached[:2]))
inside = {n: [v for v in redrawn if v.get("name") == n] for n in ("inner", "dot")}
check([[v.get(k) for k in ("xmin", "xmax", "ymin", "ymax")] for v in inside["inner"][:1] + inside["dot"][:1]]
      == [[25, 31, 25, 31], [27, 29, 28, 30]]
      and inside["inner"][0].get("modified") is False and inside["dot"][0].get("symbolname") == "Shape",
      "objects drawn inside (nested) cached surfaces report where they lie on the stage (%r)" % inside)
made = [v for v in values(objs, ".player.bitmapdata") if isinstance(v, Obj)]
check(len(made) == 1 and made[0].cls == ".bitmapDataRegion" and made[0].get("id") >= 1
      and [made[0].get(k) for k in ("xmin", "xmax", "ymin", "ymax")] == [0, 30, 0, 20],
      "a new BitmapData reports its size and identifier (%r)" % made)
bid = made[0].get("id") if made else None
copies = [r.get("value") for r in objs if r.cls == ".spanValue" and name_of(r) == ".rend.bitmapdata.copypixels"]
check(len(copies) == 1 and [copies[0].get(k) for k in ("xmin", "xmax", "ymin", "ymax", "id")] == [5, 15, 5, 15, bid],
      "copyPixels reports the region it wrote (%r)" % copies)
draws = [r.get("value") for r in objs if r.cls == ".spanValue" and name_of(r) == ".rend.bitmapdata.draw"]
check(len(draws) == 1 and [draws[0].get(k) for k in ("xmin", "xmax", "ymin", "ymax", "id")] == [2, 14, 3, 10, bid],
      "draw reports its clipped destination (%r)" % draws)

# 2d. The same regions with render mode gpu, whose renderer draws the whole
# stage every frame: the pass still reports what changed and the objects
# redrawn in it.
records = run(with_telemetry_tag(movie, right), extra_cfg="DisplayObjectCapture=on\n", frames=16,
              on_record=every_span, render_mode="gpu", extra_args=("--png-every", "1", "@WORK@"))
objs = [r for r in records if isinstance(r, Obj)]
updates = [r.get("value") for r in objs if r.cls == ".spanValue" and name_of(r) == ".rend.update"]
check(updates and all(isinstance(v, Obj) and v.cls == ".region" and 0 <= v.get("xmin") < v.get("xmax")
                      and 0 <= v.get("ymin") < v.get("ymax") for v in updates),
      "in gpu mode each render pass reports the region it redrew (%r)" % updates[:2])
own = [v for v in values(objs, ".rend.update.object") if isinstance(v, Obj) and v.get("name") == "root1"]
check(len(own) >= 2 and own[0].get("modified") is False and all(v.get("modified") is True for v in own[1:]),
      "in gpu mode a redrawn object reports its region (%r)" % own[:3])

# 3. A wrong digest (the tag is read before the first frame: sixteen
# frames are enough, as for the runs below).
records = run(with_telemetry_tag(movie, hashlib.sha256(b"other").digest()), frames=16)
objs = [r for r in records if isinstance(r, Obj)]
check(values(objs, ".tlm.detailedMetrics.error") == ["Wrong password"], "a wrong digest reports Wrong password")
check(not values(objs, ".tlm.detailedMetrics.start"), "a wrong digest starts nothing")

# 4. A tag without a digest starts detailed metrics whatever the password.
# The same run writes a picture, for the display mode of a bare movie (6).
picture = ("--png", "@WORK@/last.png")
records = run(with_telemetry_tag(movie, None), frames=16, extra_args=picture)
objs = [r for r in records if isinstance(r, Obj)]
objs_picture = objs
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

# 5b. The application going to the background and back: ".foreground" 0,
# then 1, once each (a second background while in background says nothing).
life_dir = tempfile.mkdtemp(prefix="qel-telemetry-life-")
try:
    life_input = os.path.join(life_dir, "life.txt")
    with open(life_input, "w") as f:
        f.write("200 lifecycle background\n300 lifecycle background\n500 lifecycle foreground\n")
    life = [r for r in run(movie, frames=40, extra_args=("--input", life_input)) if isinstance(r, Obj)]
finally:
    shutil.rmtree(life_dir, ignore_errors=True)
got = values(life, ".foreground")
check(got == [0, 1], "the profiler hears the player leave and come back to the foreground (%r)" % got)

# 6. The display mode, written once when the display context is made (a
# run that writes a picture draws the stage): gpu asks for a direct display
# and reports it as such.
check(not values(objs_plain, ".rend.display.mode"), "a run that draws nothing makes no display context")
got = values(objs_picture, ".rend.display.mode")
check(got == ["cpu"], "a bare movie reports display mode cpu (%r)" % got)
if QELPACK:
    for mode, shown in (("cpu", "cpu"), ("direct", "direct"), ("gpu", "direct")):
        got = values([r for r in run(movie, frames=16, render_mode=mode, extra_args=picture) if isinstance(r, Obj)],
                     ".rend.display.mode")
        check(got == [shown], "render mode %s reports display mode %s (%r)" % (mode, shown, got))

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("telemetry peer: all checks passed")
