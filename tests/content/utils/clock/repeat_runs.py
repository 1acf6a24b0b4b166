#!/usr/bin/env python3
"""repeat_runs.py QEL PEER MOVIE EXPECTED [RUNS]

Starts the loopback HTTP peer, writes its address to "peer.txt" beside a
copy of the movie, and runs the movie RUNS times (5) under the virtual
clock: every run must print exactly EXPECTED."""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def main():
    qel, peer, movie, expected = sys.argv[1:5]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    with open(expected) as f:
        want = f.read()
    work = tempfile.mkdtemp(prefix='qelclock')
    server = subprocess.Popen([sys.executable, peer], stdout=subprocess.PIPE)
    try:
        port = server.stdout.readline().decode().strip()
        with open(os.path.join(work, 'peer.txt'), 'w') as f:
            f.write('http://127.0.0.1:%s\n' % port)
        copy = os.path.join(work, os.path.basename(movie))
        shutil.copy(movie, copy)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, 'data'))
        failed = False
        for i in range(runs):
            start = time.time()
            p = subprocess.run([qel, '--clock', 'virtual', '--trace', '--frames', '60', '--log-dir',
                                os.path.join(work, 'logs'), copy], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=env, timeout=300)
            got = p.stdout.decode('utf-8', 'replace')
            print('run %d: exit %d, %.2f s, %s' % (i + 1, p.returncode, time.time() - start,
                                                   'same' if got == want else 'DIFFERENT'))
            if p.returncode != 0 or got != want:
                sys.stdout.write(got)
                sys.stdout.write(p.stderr.decode('utf-8', 'replace'))
                failed = True
        return 1 if failed else 0
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
