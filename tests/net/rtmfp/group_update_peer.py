#!/usr/bin/env python3
"""A group's IP-multicast test peer that only passes members on: it hears
the announcements (option 0x1a) on one multicast address of a group and
sends every peer ID it heard, as member updates (option 0x1b), to another
address of the group, every half second until it is stopped. Datagrams are
the group's: AES-128-CBC with a zero IV under the first 16 bytes of the
SHA-256 of the specifier's prefix, then 8 bytes of HMAC-SHA-256 of the
ciphertext keyed with the prefix. Everything stays on loopback.

The group is a specifier's with posting and member updates, named NAME,
a space and the test run's server port (so that runs at the same time do
not hear each other).

usage: group_update_peer.py NAME,FROM_GROUP:PORT,TO_GROUP:PORT SERVER_PORT
"""
import hashlib
import hmac
import select
import socket
import sys
import time

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from rtmfp_peer import option, options

LOOPBACK = socket.inet_aton("127.0.0.1")


def address(text):
    host, port = text.rsplit(":", 1)
    return host, int(port)


class Group:
    def __init__(self, prefix):
        self.prefix = prefix.encode()
        self.key = hashlib.sha256(self.prefix).digest()[:16]

    def check(self, cipher):
        return hmac.new(self.prefix, cipher, hashlib.sha256).digest()[:8]

    def seal(self, plain):
        plain += bytes(-len(plain) % 16)
        e = Cipher(algorithms.AES(self.key), modes.CBC(bytes(16))).encryptor()
        cipher = e.update(plain) + e.finalize()
        return cipher + self.check(cipher)

    def unseal(self, datagram):
        if len(datagram) < 8 or (len(datagram) - 8) % 16:
            return None
        cipher, mac = datagram[:-8], datagram[-8:]
        if not hmac.compare_digest(mac, self.check(cipher)):
            return None
        d = Cipher(algorithms.AES(self.key), modes.CBC(bytes(16))).decryptor()
        return d.update(cipher) + d.finalize()


def listener_on(text):
    """A socket that hears the multicast address GROUP:PORT on loopback."""
    heard_group, heard_port = address(text)
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    listener.bind(("", heard_port))
    listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(heard_group) + LOOPBACK)
    return listener


def loopback_sender():
    """A socket that sends to multicast addresses on loopback."""
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, LOOPBACK)
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
    return sender


def main():
    name, heard_at, told_at = sys.argv[1].split(",")
    options_before_marker = option(0x03, b"") + option(0x0e, (name + " " + sys.argv[2]).encode()) + option(0x1b, b"")
    group = Group("G:" + options_before_marker.hex())
    listener = listener_on(heard_at)
    sender = loopback_sender()
    heard = []
    next_update = time.monotonic()
    while True:
        ready, _, _ = select.select([listener], [], [], 0.1)
        if ready:
            plain = group.unseal(listener.recv(8192))
            try:
                found = options(plain) if plain is not None else []
            except ValueError:
                found = []
            for t, value in found:
                if t == 0x1a and len(value) == 32 and value not in heard:
                    heard.append(value)
                    print("heard " + value.hex(), file=sys.stderr, flush=True)
        if heard and time.monotonic() >= next_update:
            next_update = time.monotonic() + 0.5
            sender.sendto(group.seal(b"".join(option(0x1b, p) for p in heard)), address(told_at))


if __name__ == "__main__":
    main()
