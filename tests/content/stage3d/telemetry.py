#!/usr/bin/env python3
"""Runs ResourceTelemetry packed for renderMode direct with a profiler on
loopback (the bundle's telemetry.cfg points at it) and checks Stage3D's
records: the driver text once, the resource gauges of each present sent
when they change (the compressed texture's count and memory back to 0
after its dispose), the frame number and the present span.
Usage: telemetry.py QEL QELPACK MOVIE.swf PROFILER_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

QEL, QELPACK, MOVIE, PROFILER_DIR = sys.argv[1:5]
sys.path.insert(0, PROFILER_DIR)
from profiler import Obj, Profiler, name_of  # noqa: E402

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)


def values(records, name):
    return [r.get("value") for r in records if isinstance(r, Obj) and r.cls == ".value" and name_of(r) == name]


work = tempfile.mkdtemp(prefix="qel-stage3d-telemetry-")
try:
    movies = os.path.join(work, "movies")
    os.makedirs(movies)
    shutil.copy(MOVIE, movies)
    with open(os.path.join(work, "application.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n'
                '<application xmlns="http://ns.vexli.com/qel/application/2.7">\n'
                '  <id>com.vexli.qel.tests.stage3d</id>\n  <versionNumber>1.0</versionNumber>\n'
                '  <initialWindow><content>%s</content><renderMode>direct</renderMode></initialWindow>\n'
                '</application>\n' % os.path.basename(MOVIE))
    bundle = os.path.join(work, "app.bundle")
    subprocess.run([QELPACK, os.path.join(work, "application.xml"), bundle, "--movies", movies], check=True)
    prof = Profiler()

    def quiet_threshold(p, rec):
        # Every span, however short.
        if isinstance(rec, Obj) and name_of(rec) == ".tlm.date":
            p.send(".spanThreshold.set", 0, 1)

    prof.on_record = quiet_threshold
    with open(os.path.join(bundle, "telemetry.cfg"), "w") as f:
        f.write("TelemetryAddress=127.0.0.1:%d\n" % prof.port)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"), MESA_GLES_VERSION_OVERRIDE="2.0",
               LSAN_OPTIONS="detect_leaks=0")
    proc = subprocess.run([QEL, "--trace", "--frames", "8", "--log-dir", os.path.join(work, "logs"), bundle],
                          capture_output=True, text=True, timeout=120, env=env)
    check(proc.returncode == 0, "qel exits 0 (got %d: %s)" % (proc.returncode, proc.stderr[-400:]))
    check("disposed after present 3" in proc.stdout, "the movie ran (trace: %r)" % proc.stdout[:300])
    check(prof.wait_closed(30), "the player closed the stream at its end")
    check(prof.error is None, "the stream decodes (%r)" % prof.error)
    recs = prof.records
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
    check(len(frames) >= 4 and frames == list(range(len(frames))), "the frame numbers count the presents (%r)" % frames)
    spans = [r for r in recs if isinstance(r, Obj) and r.cls == ".span" and name_of(r) == ".rend.thornvek.present"]
    # Spans shorter than the threshold are dropped until the profiler's
    # threshold command arrives, which may be after the first presents.
    check(1 <= len(spans) <= len(frames), "present spans (%d spans, %d frames)" % (len(spans), len(frames)))
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures:
    sys.exit(1)
print("ok")
