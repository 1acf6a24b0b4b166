#!/usr/bin/env python3
"""run_text_images.py QEL PEER OWNER KID IMAGES EXPECTED OUT [qel options...]

Starts the loopback HTTP peer, installs the kid movie and the image files
under /kid/ on it, writes the peer's address and the kid's path on it to
"peer.txt" beside a copy of the owner movie, runs the owner and compares its
trace with EXPECTED."""
import os
import shutil
import subprocess
import sys
import urllib.request

TYPES = {".png": "image/png", ".jpg": "image/jpeg", ".swf": "application/x-shockwave-flash"}


def main():
    qel, peer, owner, kid, images, expected, out = sys.argv[1:8]
    options = sys.argv[8:]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    server = subprocess.Popen([sys.executable, peer], stdout=subprocess.PIPE)
    try:
        base = "http://127.0.0.1:%s" % server.stdout.readline().decode().strip()

        def install(path, file):
            with open(file, "rb") as f:
                body = f.read()
            kind = TYPES.get(os.path.splitext(file)[1], "")
            req = urllib.request.Request("%s/configure?path=%s&type=%s" % (base, path, kind), data=body, method="POST")
            urllib.request.urlopen(req, timeout=10).read()

        install("/kid/" + os.path.basename(kid), kid)
        for name in sorted(os.listdir(images)):
            install("/kid/images/" + name, os.path.join(images, name))
        with open(os.path.join(out, "peer.txt"), "w") as f:
            f.write(base + "\n/kid/" + os.path.basename(kid) + "\n")
        copy = os.path.join(out, os.path.basename(owner))
        shutil.copy(owner, copy)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
        run = subprocess.run([qel, "--trace", "--log-dir", os.path.join(out, "logs")] + options + [copy],
                             capture_output=True, text=True, timeout=120, env=env)
        want = open(expected).read()
        if run.returncode != 0 or run.stdout != want:
            with open(os.path.join(out, "trace.txt"), "w") as f:
                f.write(run.stdout)
            sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + run.stdout)
            sys.stdout.write("--- stderr\n" + run.stderr)
            return 1
        return 0
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
