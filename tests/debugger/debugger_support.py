"""What the debugger peers share: their own network (the player connects to
the debugger's fixed ports, so each peer runs in a network namespace of its
own, loopback only, and never meets a player of another build tree on this
machine), the listening socket on the debugger's port, and the debug-mode
bundle a peer's movies are packed into."""
import os
import shutil
import socket
import struct
import subprocess
import sys
import time

NETNS_MARK = "QEL_DEBUGGER_NETNS"


def own_network():
    """Runs the calling script again in a namespace of its own, with its
    loopback up; where no namespace can be made it runs as it is."""
    if os.environ.get(NETNS_MARK) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    if os.environ.get(NETNS_MARK) or shutil.which("unshare") is None or shutil.which("ip") is None:
        return
    flags = ["-n"] if os.geteuid() == 0 else ["-r", "-n"]
    if subprocess.run(["unshare"] + flags + ["true"], capture_output=True).returncode != 0:
        return
    env = dict(os.environ, **{NETNS_MARK: "1"})
    os.execvpe("unshare", ["unshare"] + flags + [sys.executable] + sys.argv, env)


def listener(port):
    """A socket listening on loopback at the fixed port (a run of a test in
    another tree may hold it a while)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    for attempt in range(120):
        try:
            s.bind(("127.0.0.1", port))
            break
        except OSError:
            if attempt == 119:
                raise
            time.sleep(1)
    s.listen(1)
    s.settimeout(60)
    return s


def pack_bundle(qelpack, work, movies, content, app_id, info=""):
    """The movies (file name: bytes) packed by qelpack into a bundle under
    work whose content is the named one, in debug mode (info: more
    InfoAdditions keys). Answers the bundle's path."""
    folder = os.path.join(work, "movies")
    os.makedirs(folder)
    for name, data in movies.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    xml = os.path.join(work, "application.xml")
    with open(xml, "w") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n'
                '<application xmlns="http://ns.vexli.com/qel/application/2.7">\n'
                '  <id>' + app_id + '</id>\n  <versionNumber>1.0</versionNumber>\n'
                '  <initialWindow><content>' + content + '</content></initialWindow>\n'
                '  <iPhone><InfoAdditions><![CDATA[<key>DebugMode</key><true/>' + info + ']]></InfoAdditions></iPhone>\n'
                '</application>\n')
    bundle = os.path.join(work, "app.bundle")
    subprocess.run([qelpack, xml, bundle, "--movies", folder], check=True, capture_output=True)
    return bundle


def sender(conn):
    """A function sending one framed message to the player on conn (the
    player may end, and close, while an answer is on its way)."""
    def send(mid, payload=b""):
        try:
            conn.sendall(struct.pack("<II", len(payload), mid) + payload)
        except (BrokenPipeError, ConnectionResetError):
            pass
    return send


def records(conn, check):
    """The player's framed records on conn as (id, payload) until it
    closes; a minute's silence fails through check."""
    buf = b""
    while True:
        try:
            chunk = conn.recv(65536)
        except socket.timeout:
            check(False, "the player keeps talking")
            return
        except ConnectionResetError:
            return
        if not chunk:
            return
        buf += chunk
        while len(buf) >= 8:
            length, mid = struct.unpack_from("<II", buf, 0)
            if len(buf) < 8 + length:
                break
            yield mid, buf[8:8 + length]
            buf = buf[8 + length:]


def ended(proc):
    """The output and error text of a player run, killed after two minutes."""
    try:
        return proc.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        return proc.communicate()


def cleanup(proc, lsock, work):
    """Ends a player still running, closes the listener, removes the work folder."""
    if proc and proc.poll() is None:
        proc.kill()
        proc.wait()
    if lsock:
        lsock.close()
    shutil.rmtree(work, ignore_errors=True)


def verdict(failures, name):
    """Exits 1 after the count of failures, or says every check passed."""
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print(name + ": all checks passed")


def checker():
    """The failures list and the check that fills it (printing each
    failure at once): check(cond, what) answers cond."""
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)
            print("FAIL: " + what)
        sys.stdout.flush()
        return cond
    return failures, check
