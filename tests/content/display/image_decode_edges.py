# Writes the PNG and GIF files of ImageDecodeEdges.as (python3 image_decode_edges.py
# writes files.inc, the object literal pasted into the movie).
import struct, zlib
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
def png(w, h, ctype, depth, rows, extra=b'', interlace=0, raw=None):
    ihdr = struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, interlace)
    data = raw if raw is not None else b''.join(b'\0' + r for r in rows)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + extra + chunk(b'IDAT', zlib.compress(data)) + chunk(b'IEND', b'')
files = {}
# interlaced 1x1 RGBA: only pass 1 has data
files['il1x1'] = png(1, 1, 6, 8, None, interlace=1, raw=b'\0' + bytes([10, 20, 30, 255]))
# 16-bit RGB with a tRNS key that matches on the high bytes
px = [(0x1234, 0x5678, 0x9abc), (0x12ff, 0x5600, 0x9a00), (0x1300, 0x5678, 0x9abc)]
files['rgb16key'] = png(3, 1, 2, 16, [b''.join(struct.pack('>HHH', *p) for p in px)],
                        extra=chunk(b'tRNS', struct.pack('>HHH', 0x1299, 0x5611, 0x9a22)))
# palette of 3, tRNS of 1 (entry 0 half), index 5 beyond PLTE
files['paltrns'] = png(4, 1, 3, 8, [bytes([0, 1, 2, 5])],
                       extra=chunk(b'PLTE', bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])) + chunk(b'tRNS', bytes([0])))
# grey depth 2 with key 2 (expands to 0xaa)
files['grey2key'] = png(4, 1, 0, 2, [bytes([0b00011011])], extra=chunk(b'tRNS', struct.pack('>H', 2)))
# gAMA 45455 on v13: identity
files['gama'] = png(3, 1, 2, 8, [bytes([0, 0, 0, 100, 100, 100, 255, 255, 255])], extra=chunk(b'gAMA', struct.pack('>I', 45455)))
# gAMA 100000 (P = 1/2.2): entry = int(255 * (i/255) ** 0.4545)
files['gama1'] = png(3, 1, 2, 8, [bytes([0, 0, 0, 100, 100, 100, 255, 255, 255])], extra=chunk(b'gAMA', struct.pack('>I', 100000)))
# bad PLTE length: decode fails
files['badplte'] = png(1, 1, 3, 8, [bytes([0])], extra=chunk(b'PLTE', bytes([1, 2, 3, 4])))
# palette type without PLTE: fails
files['noplte'] = png(1, 1, 3, 8, [bytes([0])])
# interlaced 3x3 grey: compare with plain
import itertools
img = [[(x * 3 + y) * 20 for x in range(3)] for y in range(3)]
passes = [(0,0,8,8),(4,0,8,8),(0,4,4,8),(2,0,4,4),(0,2,2,4),(1,0,2,2),(0,1,1,2)]
raw = b''
for xs, ys, xst, yst in passes:
    cols = list(range(xs, 3, xst)); rws = list(range(ys, 3, yst))
    if not cols or not rws: continue
    for y in rws: raw += b'\0' + bytes(img[y][x] for x in cols)
files['il3x3'] = png(3, 3, 0, 8, None, interlace=1, raw=raw)
# paeth filter row on RGB: second row filter 4
r0 = bytes([10, 20, 30, 40, 50, 60]); r1d = bytes([15, 25, 35, 45, 55, 65])
def paeth(a, b, c):
    p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)
f = bytearray()
for i in range(6):
    a = r1d[i - 3] if i >= 3 else 0; b = r0[i]; c = r0[i - 3] if i >= 3 else 0
    f.append((r1d[i] - paeth(a, b, c)) & 255)
files['paeth'] = png(2, 2, 2, 8, None, raw=b'\0' + r0 + b'\4' + bytes(f))
# truncated IDAT CRC on the second IDAT: rows from the first only
ihdr = struct.pack('>IIBBBBB', 1, 2, 8, 0, 0, 0, 0)
z = zlib.compressobj(); part1 = z.compress(b'\0\x77') + z.flush(zlib.Z_SYNC_FLUSH); part2 = z.compress(b'\0\x88') + z.flush()
bad = chunk(b'IDAT', part2); bad = bad[:-1] + bytes([bad[-1] ^ 1])
files['badcrc2'] = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', part1) + bad + chunk(b'IEND', b'')
# ---- GIF
def lzw_codes(indices, s):
    # clear before every code so width stays s+1
    C = 1 << s; out = []
    for i in indices: out += [C, i]
    out.append(C + 1)
    bits = 0; nb = 0; by = bytearray()
    for c in out:
        bits |= c << nb; nb += s + 1
        while nb >= 8: by.append(bits & 255); bits >>= 8; nb -= 8
    if nb: by.append(bits & 255)
    blocks = b''
    for i in range(0, len(by), 255): blocks += bytes([len(by[i:i+255])]) + by[i:i+255]
    return bytes([s]) + blocks + b'\0'
def gif(sw, sh, bg, gct, frames, trans=None, ext=b''):
    n = len(gct); k = max(1, (n - 1).bit_length()); size = 1 << k
    pal = b''.join(bytes(c) for c in gct) + b'\0\0\0' * (size - n)
    out = b'GIF89a' + struct.pack('<HHBBB', sw, sh, 0x80 | (k - 1), bg, 0) + pal
    if trans is not None: out += b'\x21\xf9\x04\x01\0\0' + bytes([trans]) + b'\0'
    out += ext
    for (l, t, w, h, idx, inter) in frames:
        out += b'\x2c' + struct.pack('<HHHHB', l, t, w, h, 0x40 if inter else 0) + lzw_codes(idx, max(2, k))
    return out + b'\x3b'
pal4 = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
# 4x3 screen, bg 3, frame 2x2 at (3,2): clipped to one pixel
files['gifsmall'] = gif(4, 3, 3, pal4, [(3, 2, 2, 2, [0, 1, 2, 1], False), (0, 0, 4, 3, [1] * 12, False)])
# transparent index = background
files['giftrans'] = gif(3, 1, 2, pal4, [(0, 0, 1, 1, [0], False)], trans=2)
# interlaced 1x10: row data in order 0 8 4 2 6 1 3 5 7 9, values = index of row mod 4
order = [0, 8, 4, 2, 6, 1, 3, 5, 7, 9]
files['gifil'] = gif(1, 10, 0, pal4, [(0, 0, 1, 10, [r % 4 for r in order], True)])
# global colour table flag with short table: header fails
g = gif(2, 1, 0, pal4, [(0, 0, 2, 1, [0, 1], False)])
files['gifshort'] = g[:13 + 5]
# a graphic control whose first sub-block is the terminator, or 5 bytes long: fails
files['gifgce0'] = gif(2, 1, 3, pal4, [(0, 0, 2, 1, [0, 1], False)], ext=b'\x21\xf9\0')
files['gifgce5'] = gif(2, 1, 3, pal4, [(0, 0, 2, 1, [0, 1], False)], ext=b'\x21\xf9\x05\x01\0\0\0\0\0')
# a frame 0 pixels wide (and one 0 rows high) over a 2x2 screen: its data
# places no pixel, the screen stays at the background
files['gifw0'] = gif(2, 2, 3, pal4, [(0, 0, 0, 2, [0, 1], False)])
files['gifh0'] = gif(2, 2, 3, pal4, [(0, 0, 2, 0, [0, 1], False)])
# a 4-byte graphic control (transparent index 1) with one more sub-block after it
files['gifgcemore'] = gif(2, 1, 3, pal4, [(0, 0, 2, 1, [0, 1], False)], ext=b'\x21\xf9\x04\x01\0\0\x01\x02ab\0')
def asbytes(b): return ','.join(str(x) for x in b)
lines = ['    files = {']
lines.append(',\n'.join('      "%s": [%s]' % (k, asbytes(v)) for k, v in files.items()))
lines.append('    };')
open('files.inc', 'w').write('\n'.join(lines) + '\n')
print(list(files))
