#!/usr/bin/env python3
"""Runs Stage3D movies packed for renderMode direct with a profiler on
loopback (the bundle's telemetry.cfg points at it) and checks Stage3D's
records. ResourceTelemetry, without the telemetry tag: the driver text
once, the resource gauges of each present sent when they change (the
compressed texture's count and memory back to 0 after its dispose), the
frame number of each present that went ahead (none for the refused one
before any clear) and the present span, and no call record (Stage3D's detailed
metrics never started). CallTelemetry, with the tag: one ".3d.as." record
per call, each a typed object of the call's class and arguments.
CollectedResources, with the tag: the buffers script let go of are
disposed by the collector (their records say so), the kept and the bound
ones are not.
Usage: telemetry.py QEL QELPACK MOVIE.swf PROFILER_DIR CALLS.swf COLLECTED.swf"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

QEL, QELPACK, MOVIE, PROFILER_DIR, CALLS, COLLECTED = sys.argv[1:7]
sys.path.insert(0, PROFILER_DIR)
from profiler import Obj, Profiler, name_of  # noqa: E402
sys.path.insert(0, os.path.join(PROFILER_DIR, "..", "support"))
from swf_tags import with_tag_after_first  # noqa: E402

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)


def values(records, name):
    return [r.get("value") for r in records if isinstance(r, Obj) and r.cls == ".value" and name_of(r) == name]




def run(movie, expect_trace, tag=False):
    """The records of one run of the movie (with the telemetry tag: no
    password digest, so detailed metrics start whatever the password)."""
    work = tempfile.mkdtemp(prefix="qel-stage3d-telemetry-")
    try:
        movies = os.path.join(work, "movies")
        os.makedirs(movies)
        data = open(movie, "rb").read()
        if tag:
            data = with_tag_after_first(data, 93, b"\0\0")
        with open(os.path.join(movies, os.path.basename(movie)), "wb") as f:
            f.write(data)
        with open(os.path.join(work, "application.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n'
                    '<application xmlns="http://ns.vexli.com/qel/application/2.7">\n'
                    '  <id>com.vexli.qel.tests.stage3d</id>\n  <versionNumber>1.0</versionNumber>\n'
                    '  <initialWindow><content>%s</content><renderMode>direct</renderMode></initialWindow>\n'
                    '</application>\n' % os.path.basename(movie))
        bundle = os.path.join(work, "app.bundle")
        subprocess.run([QELPACK, os.path.join(work, "application.xml"), bundle, "--movies", movies], check=True)
        prof = Profiler()

        def quiet_threshold(p, rec):
            # Every span, however short.
            if isinstance(rec, Obj) and name_of(rec) == ".tlm.date":
                p.send(".spanThreshold.set", 0, 1)

        prof.on_record = quiet_threshold
        with open(os.path.join(bundle, "telemetry.cfg"), "w") as f:
            f.write("TelemetryAddress=127.0.0.1:%d\nStage3DCapture=on\n" % prof.port)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"), MESA_GLES_VERSION_OVERRIDE="2.0",
                   LSAN_OPTIONS="detect_leaks=0")
        proc = subprocess.run([QEL, "--trace", "--frames", "8", "--log-dir", os.path.join(work, "logs"), bundle],
                              capture_output=True, text=True, timeout=120, env=env)
        check(proc.returncode == 0, "qel exits 0 (got %d: %s)" % (proc.returncode, proc.stderr[-400:]))
        check(expect_trace in proc.stdout, "the movie ran (trace: %r)" % proc.stdout[:300])
        check(prof.wait_closed(30), "the player closed the stream at its end")
        check(prof.error is None, "the stream decodes (%r)" % prof.error)
        return prof.records
    finally:
        shutil.rmtree(work, ignore_errors=True)


def call_records(recs):
    return [r for r in recs if isinstance(r, Obj) and r.cls == ".value" and name_of(r).startswith(".3d.as.")]


# 1. The resource gauges, frame and present, without detailed metrics.
recs = run(MOVIE, "disposed after present 3")
driver = values(recs, ".platform.3d.driverinfo")
check(len(driver) == 1 and str(driver[0]).startswith("OpenGL"), "the driver text once (%r)" % driver)
expect = {
    ".3d.resource.drawCalls": [3],
    ".3d.resource.count.texture": [2, 1],
    ".3d.resource.mem.texture": [64 + 32 + 48, 64 + 32],
    ".3d.resource.count.texture.compressed": [1, 0],
    ".3d.resource.mem.texture.compressed": [48, 0],
    ".3d.resource.count.cubetexture": [1],
    ".3d.resource.mem.cubetexture": [6 * (64 + 32)],
    ".3d.resource.count.cubetexture.compressed": [],  # 0 from the start: nothing to send
    ".3d.resource.count.program": [1],
    ".3d.resource.mem.program": [1],
    ".3d.resource.count.indexbuffer": [1],
    ".3d.resource.mem.indexbuffer": [6],
    ".3d.resource.count.vertexbuffer": [1],
    ".3d.resource.mem.vertexbuffer": [48],
}
for name, want in expect.items():
    got = values(recs, name)
    check(got == want, "%s sent when it changes: %r (want %r)" % (name, got, want))
frames = values(recs, ".rend.thornvek.frame")
# The refused present before any clear sends no frame number: the numbers
# count only the presents that went ahead.
check(len(frames) >= 4 and frames == list(range(len(frames))), "the frame numbers count the presents (%r)" % frames)
spans = [r for r in recs if isinstance(r, Obj) and r.cls == ".span" and name_of(r) == ".rend.thornvek.present"]
# Spans shorter than the threshold are dropped until the profiler's
# threshold command arrives, which may be after the first presents; the
# refused present has its span too.
check(1 <= len(spans) <= len(frames) + 1, "present spans (%d spans, %d frames)" % (len(spans), len(frames)))
check(call_records(recs) == [], "no call record before detailed metrics start (%r)" % call_records(recs)[:3])

# 2. The call records, with detailed metrics and the "3D" category started.
recs = run(CALLS, "frames drawn", tag=True)
check(".tlm.category.start" in [name_of(r) for r in recs if isinstance(r, Obj)] and
      "3D" in values(recs, ".tlm.category.start"), "the 3D category starts")
calls = call_records(recs)
ids = {}


def ident(key):
    """An object's identity: the first record that names it sets it."""
    return ("id", key)


def floats(*v):
    return struct.pack("<%df" % len(v), *v)


IDENTITY = floats(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
texel = bytes([0x99, 0x66, 0x33, 0xFF])
cube_texel = bytes([0x33, 0x22, 0x11, 0xFF])
block = bytes([0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55])
clear = ("Context3D_clear", {"red": 0.25, "green": 1.0, "blue": 0.0, "alpha": 1.0, "depth": 0.5,
                             "stencil": 255, "mask": float(0xFFFFFFFF)})
draws = [("Context3D_drawTriangles", {"indexBufferId": ident("I"), "firstIndex": 0, "numTriangles": -1}),
         ("Context3D_drawTriangles", {"indexBufferId": ident("I"), "firstIndex": 0, "numTriangles": 1})]
want = [
    (".3d.as.Stage3D.requestContext3D", "Stage3D_requestContext3D", {"mode": 0, "profile": 1}),
    (".3d.as.Context3D.configureBackBuffer", "Context3D_configureBackBuffer",
     {"width": 64, "height": 32, "antialias": 8, "depthstencil": False}),
    (".3d.as.Context3D.createProgram", "Context3D_createProgram", {"resultId": ident("P")}),
    (".3d.as.Program3D.upload", "Program3D_upload", {"programId": ident("P"), "vertexProgram": "program",
                                                     "fragmentProgram": "program"}),
    (".3d.as.Context3D.createVertexBuffer", "Context3D_createVertexBuffer",
     {"count": 3, "dwordsPerVertex": 4, "resultId": ident("V")}),
    (".3d.as.VertexBuffer.uploadDouble", "VertexBuffer3D_uploadDouble",
     {"vertexBufferId": ident("V"), "source": struct.pack("<12d", -1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1),
      "startVertex": 0, "countVertices": 3}),
    (".3d.as.VertexBuffer.upload", "VertexBuffer3D_upload",
     {"vertexBufferId": ident("V"), "src": floats(0.5, 1.5, 2.5, 3.5), "bytesPerVertex": 16, "startVertex": 1,
      "numVertices": 1}),
    (".3d.as.Context3D.createIndexBuffer", "Context3D_createIndexBuffer", {"count": 3, "resultId": ident("I")}),
    (".3d.as.IndexBuffer.upload32", "IndexBuffer3D_upload32",
     {"indexBufferId": ident("I"), "source": struct.pack("<3I", 0, 1, 2), "offset": 0, "count": 3}),
    (".3d.as.IndexBuffer.upload16", "IndexBuffer3D_upload16",
     {"indexBufferId": ident("I"), "source": struct.pack("<2H", 1, 2), "offset": 1, "count": 2}),
    (".3d.as.Context3D.createTexture", "Context3D_createTexture",
     {"width": 4, "height": 2, "format": 1, "optimizeForRenderToTexture": True, "streamingLevels": 0,
      "resultId": ident("T")}),
    (".3d.as.Texture.Upload", "Texture3D_upload",
     {"textureId": ident("T"), "srcdata": texel * 8, "srcbytesperline": 16, "srcformat": 1, "srcw": 4, "srch": 2,
      "inverted": False, "miplevel": 0}),
    (".3d.as.Context3D.createCubeTexture", "Context3D_createCubeTexture",
     {"size": 4, "format": 1, "optimizeForRenderToTexture": False, "streamingLevels": 0, "resultId": ident("C")}),
    (".3d.as.CubeTexture.Upload", "CubeTexture3D_upload",
     {"textureId": ident("C"), "srcdata": cube_texel * 4, "srcbytesperline": 8, "srcformat": 1, "srcw": 2,
      "srch": 2, "inverted": False, "miplevel": 1, "side": 5}),
    (".3d.as.Context3D.createTexture", "Context3D_createTexture",
     {"width": 4, "height": 4, "format": 6, "optimizeForRenderToTexture": False, "streamingLevels": 0,
      "resultId": ident("K")}),
    (".3d.as.Texture.beginFullUpload", "Texture3D_beginFullUpload", {"textureId": ident("K")}),
    (".3d.as.Texture.Upload", "Texture3D_upload",
     {"textureId": ident("K"), "srcdata": block, "srcbytesperline": 8, "srcformat": 6, "srcw": 4, "srch": 4,
      "inverted": False, "miplevel": 0}),
    (".3d.as.Texture.endFullUpload", "Texture3D_endFullUpload", {"textureId": ident("K")}),
    (".3d.as.Context3D.createTexture", "Context3D_createTexture",
     {"width": 8, "height": 8, "format": 1, "optimizeForRenderToTexture": False, "streamingLevels": 2,
      "resultId": ident("S")}),
    (".3d.as.Context3D.createCubeTexture", "Context3D_createCubeTexture",
     {"size": 8, "format": 1, "optimizeForRenderToTexture": False, "streamingLevels": 1, "resultId": ident("SC")}),
    (".3d.as.Context3D.setProgram", "Context3D_setProgram", {"programId": ident("P")}),
    (".3d.as.Context3D.setVertexBufferAt", "Context3D_setVertexBufferAt",
     {"index": 0, "vertexBufferId": ident("V"), "bufferOffset": 0, "format": 32}),
    (".3d.as.Context3D.setVertexBufferAt", "Context3D_setVertexBufferAt",
     {"index": 1, "vertexBufferId": ident("V"), "bufferOffset": 2, "format": 32}),
    (".3d.as.Context3D.setVertexBufferAt", "Context3D_setVertexBufferAt",
     {"index": 2, "vertexBufferId": 0, "bufferOffset": 0, "format": 0}),
    (".3d.as.Context3D.setTextureAt", "Context3D_setTextureAt", {"sampler": 0, "textureId": ident("T")}),
    (".3d.as.Context3D.setTextureAt", "Context3D_setTextureAt", {"sampler": 1, "textureId": 0}),
    (".3d.as.Context3D.setProgramConstantsDouble", "Context3D_setProgramConstantsDouble",
     {"programType": 1, "firstRegister": 0, "data": struct.pack("<4d", 0.1, 1, 1, 1), "numRegisters": 1}),
    (".3d.as.Context3D.setProgramConstants", "Context3D_setProgramConstants",
     {"programType": 0, "firstRegister": 2, "data": IDENTITY, "numRegisters": 4}),
    (".3d.as.Context3D.setBlendFactors", "Context3D_setBlendFactors", {"sourceFactor": 1, "destFactor": 0}),
    (".3d.as.Context3D.setColorMask", "Context3D_setColorMask",
     {"red": True, "green": False, "blue": True, "alpha": True}),
    (".3d.as.Context3D.setDepthTest", "Context3D_setDepthTest", {"depthMask": False, "passCompareMode": 2}),
    (".3d.as.Context3D.setStencilActions", "Context3D_setStencilActions",
     {"triangleFace": 1, "compareMode": 4, "actionOnBothPass": 4, "actionOnDepthFail": 0,
      "actionOnDepthPassStencilFail": 0}),
    (".3d.as.Context3D.setStencilReferenceValue", "Context3D_setStencilReferenceValue",
     {"referenceValue": 7, "readMask": 0xF0, "writeMask": 0x0F}),
    (".3d.as.Context3D.setCulling", "Context3D_setCulling", {"triangleFaceToCull": 2}),
    (".3d.as.Context3D.setScissorRectangle", "Context3D_setScissorRectangle", {"x": 1, "y": 2, "w": 30, "h": 20}),
    (".3d.as.Context3D.setScissorRectangle", "Context3D_setScissorRectangle", {"x": 0, "y": 0, "w": 0, "h": 0}),
    (".3d.as.Context3D.setCulling", "Context3D_setCulling", {"triangleFaceToCull": 0}),
    (".3d.as.Context3D.setRenderToTexture", "Context3D_setRenderToTexture",
     {"textureId": ident("T"), "enableDepthAndStencil": False, "surfaceSelector": 0, "antiAlias": 3,
      "coloroutputindex": 0}),
    (".3d.as.Context3D.setRenderToTexture", "Context3D_setRenderToTexture",
     {"textureId": 0, "enableDepthAndStencil": False, "surfaceSelector": 0, "antiAlias": 0,
      "coloroutputindex": 0}),
    (".3d.as.CubeTexture.dispose", "CubeTexture3D_dispose", {"textureId": ident("C"), "disposedByGC": False}),
    (".3d.as.Context3D.clear",) + clear,
    (".3d.as.Context3D.drawTriangles",) + draws[0],
    (".3d.as.Context3D.drawTriangles",) + draws[1],
    (".3d.as.Context3D.present", "Context3D_present", {}),
    (".3d.as.Context3D.clear",) + clear,
    (".3d.as.Context3D.drawTriangles",) + draws[0],
    (".3d.as.Context3D.drawTriangles",) + draws[1],
    (".3d.as.Context3D.drawToBitmapData", "Context3D_drawToBitmapData", {}),
]


def matches(rec, name, cls, members):
    value = rec.get("value")
    if name_of(rec) != name or not isinstance(value, Obj) or value.cls != cls:
        return "%s %s, got %s %r" % (name, cls, name_of(rec), value)
    if sorted(value.members) != sorted(members):
        return "%s members %r, got %r" % (cls, sorted(members), sorted(value.members))
    for key, expected in members.items():
        got = value.members[key]
        if isinstance(expected, tuple):
            # An identity: above 28 bits, so written as a double; the same
            # for every record that names the object.
            if not isinstance(got, float) or got <= 0xFFFFFFF:
                return "%s.%s an identity, got %r" % (cls, key, got)
            if ids.setdefault(expected[1], got) != got:
                return "%s.%s names %s as %r, before as %r" % (cls, key, expected[1], got, ids[expected[1]])
        elif expected == "program":
            if not isinstance(got, bytes) or len(got) < 7 or got[0] != 0xA0:
                return "%s.%s the program's bytes, got %r" % (cls, key, got)
        elif type(got) is not type(expected) or got != expected:
            return "%s.%s = %r (%s), got %r (%s)" % (cls, key, expected, type(expected).__name__, got,
                                                     type(got).__name__)
    return None


check(len(calls) == len(want), "%d call records, got %d: %r" % (len(want), len(calls),
                                                               [name_of(r) for r in calls]))
for i, (rec, w) in enumerate(zip(calls, want)):
    fault = matches(rec, *w)
    check(fault is None, "record %d: %s" % (i, fault))
check(len(set(ids.values())) == len(ids), "every object has its own identity (%r)" % ids)

# 3. Resources the collector disposes.
recs = run(COLLECTED, "frames drawn true", tag=True)
calls = call_records(recs)
made = [r.get("value").members["resultId"] for r in calls if name_of(r) == ".3d.as.Context3D.createVertexBuffer"]
disposed = [r.get("value").members for r in calls if name_of(r) == ".3d.as.VertexBuffer.dispose"]
check(len(made) == 23, "23 vertex buffers made (%d)" % len(made))
by_script = [d["vertexBufferId"] for d in disposed if d["disposedByGC"] is False]
by_gc = [d["vertexBufferId"] for d in disposed if d["disposedByGC"] is True]
check(len(made) == 23 and by_script == [made[1]], "the one script disposed, once (%r)" % by_script)
check(len(by_gc) >= 10, "most of the 20 dropped buffers disposed by the collector (%d)" % len(by_gc))
check(len(made) == 23 and made[0] not in by_gc and made[2] not in by_gc and made[1] not in by_gc,
      "neither the kept nor the bound buffer is the collector's")
check(len(set(by_gc)) == len(by_gc), "each disposed once")
counts = values(recs, ".3d.resource.count.vertexbuffer")
check(bool(counts) and counts[-1] == 22 - len(by_gc), "the gauge counts them gone (%r)" % counts)

if failures:
    sys.exit(1)
print("ok")
