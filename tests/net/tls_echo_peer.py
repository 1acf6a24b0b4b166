#!/usr/bin/env python3
# A TLS echo peer on a free loopback port: serves the certificate and key
# it is given (the chain file may hold the leaf alone or with its
# intermediates), prints its port, and sends back every byte it receives.
# With a third argument it is a socket policy server instead: a policy file
# request is answered with that file's text and a zero byte. A fourth names
# the policy it gives to requests that come without TLS on the same port.
import socket
import ssl
import sys
import threading


POLICY = open(sys.argv[3], "rb").read() if len(sys.argv) > 3 else None
PLAIN_POLICY = open(sys.argv[4], "rb").read() if len(sys.argv) > 4 else None


def serve(conn):
    try:
        while True:
            data = conn.recv(65536)
            if not data:
                break
            if POLICY is not None:
                if data.startswith(b"<policy-file-request/>"):
                    conn.sendall(POLICY + b"\0")
                break
            conn.sendall(data)
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        raw, _ = listener.accept()
        raw.settimeout(30)

        def handshake(raw=raw):
            try:
                if PLAIN_POLICY is not None and raw.recv(1, socket.MSG_PEEK) != b"\x16":
                    # Not a TLS handshake record: a plain policy request.
                    if raw.recv(64).startswith(b"<policy-file-request/>"):
                        raw.sendall(PLAIN_POLICY + b"\0")
                    raw.close()
                    return
                conn = context.wrap_socket(raw, server_side=True)
            except (OSError, ssl.SSLError):
                raw.close()  # a client that refused the certificate
                return
            serve(conn)

        threading.Thread(target=handshake, daemon=True).start()


main()
