# Writes NoiseAndDissolveValues.expected (run from this folder): the words
# of NoiseAndDissolveValues.as worked out from the generators' arithmetic.
import math

def premul_ch(c, a):
    x = c * a
    return (x + ((x + 127) >> 8) + 128) >> 8

def premul(c, a):
    if a == 0: return 0
    if a == 255: return c
    return a << 24 | premul_ch((c >> 16) & 255, a) << 16 | premul_ch((c >> 8) & 255, a) << 8 | premul_ch(c & 255, a)

def unpremul(c):
    a = c >> 24
    if c == 0 or a == 255: return c
    t = 65280 // a
    f = lambda ch: min(255, (ch * t + 127) >> 8)
    return a << 24 | f((c >> 16) & 255) << 16 | f((c >> 8) & 255) << 8 | f(c & 255)

def nxt(v):
    r = 16807 * (v % 127773) - 2836 * (v // 127773)
    return r + 2147483647 if r <= 0 else r

def norm(seed):
    if seed < 1: seed = 1 - int(math.fmod(seed, 2147483646))
    return 2147483646 if seed == 2147483647 else seed

def words(ws, transparent):
    return ' '.join('%x' % (unpremul(w) if transparent else w) for w in ws)

def noise(w, h, transparent, seed, low, high, ch, grey):
    low = min(low, 255); high = min(max(high, low), 255)
    m = norm(seed); k = high - low + 1; out = []
    def draw():
        nonlocal m
        m = nxt(m); return low + m % k
    for _ in range(w * h):
        r = g = b = 0; a = 255
        if grey: r = g = b = draw()
        else:
            if ch & 1: r = draw()
            if ch & 2: g = draw()
            if ch & 4: b = draw()
        if transparent and ch & 8: a = draw()
        word = 0xff000000 | r << 16 | g << 8 | b
        out.append(premul(word, a) if transparent else word)
    return words(out, transparent)

def perlin(W, H, transparent, bx, by, octaves, seed, stitch, fractal, ch, grey, offs=()):
    fx = 1 / abs(bx) if bx else 0.0
    fy = 1 / abs(by) if by else 0.0
    s = norm(seed)
    perm = [0] * 514
    grad = [[None] * 514 for _ in range(4)]
    for c in range(4):
        for i in range(256):
            perm[i] = i
            s = nxt(s); gx = ((s % 512) - 256) / 256
            s = nxt(s); gy = ((s % 512) - 256) / 256
            l = math.sqrt(gx * gx + gy * gy)
            grad[c][i] = (gx / l, gy / l)
    for i in range(255, 0, -1):
        s = nxt(s); j = s % 256
        perm[i], perm[j] = perm[j], perm[i]
    for i in range(258):
        perm[256 + i] = perm[i]
        for c in range(4): grad[c][256 + i] = grad[c][i]
    stitching = stitch and W and H
    if stitching:
        def adjust(f, n):
            lo = math.floor(f * n) / n; hi = math.ceil(f * n) / n
            return lo if lo and f / lo < hi / f else hi
        fx = adjust(fx, W); fy = adjust(fy, H)
    slots = (1 if grey else bin(ch & 7).count('1')) + (1 if transparent and ch & 8 else 0)
    out = []
    for y in range(H):
        for x in range(W):
            if stitching:
                sw = round(W * fx); sh = round(H * fy); wx = sw + 4096; wy = sh + 4096
            sums = [0.0] * slots; amp = 255.0; ffx, ffy = fx, fy
            for o in range(octaves):
                ox, oy = offs[o] if o < len(offs) else (0, 0)
                tx = ffx * (x + ox) + 4096; ty = ffy * (y + oy) + 4096
                bx0 = round(tx - 0.5); rx0 = tx - bx0; bx1 = bx0 + 1; rx1 = rx0 - 1
                by0 = round(ty - 0.5); ry0 = ty - by0; by1 = by0 + 1; ry1 = ry0 - 1
                if stitching:
                    if bx0 >= wx: bx0 -= sw
                    if bx1 >= wx: bx1 -= sw
                    if by0 >= wy: by0 -= sh
                    if by1 >= wy: by1 -= sh
                bx0 %= 256; bx1 %= 256; by0 %= 256; by1 %= 256
                i = perm[bx0]; j = perm[bx1]
                b00 = perm[i + by0]; b10 = perm[j + by0]; b01 = perm[i + by1]; b11 = perm[j + by1]
                sx = rx0 * rx0 * (3 - 2 * rx0); sy = ry0 * ry0 * (3 - 2 * ry0)
                for c in range(slots):
                    g = grad[c]
                    u = g[b00][0] * rx0 + g[b00][1] * ry0; v = g[b10][0] * rx1 + g[b10][1] * ry0
                    a_ = u + sx * (v - u)
                    u = g[b01][0] * rx0 + g[b01][1] * ry1; v = g[b11][0] * rx1 + g[b11][1] * ry1
                    b_ = u + sx * (v - u)
                    n = a_ + sy * (b_ - a_)
                    sums[c] += amp * n if fractal else amp * abs(n)
                amp /= 2; ffx *= 2; ffy *= 2
                if stitching:
                    sw *= 2; sh *= 2; wx = 2 * wx - 4096; wy = 2 * wy - 4096
            vals = [(round(v + 255) >> 1) if fractal else round(v) for v in sums]
            r = g_ = b = 0; a = 255; k = 0
            if grey: r = g_ = b = vals[0]; k = 1
            else:
                if ch & 1: r = vals[k]; k += 1
                if ch & 2: g_ = vals[k]; k += 1
                if ch & 4: b = vals[k]; k += 1
            if transparent and ch & 8: a = vals[k]
            a = max(0, min(255, a))
            clamp = lambda v: 0 if v < 0 else min(v, a)
            out.append(clamp(b) | clamp(g_) << 8 | clamp(r) << 16 | a << 24)
    return words(out, transparent)

MASKS = [0, 0, 3, 6, 0xC, 0x14, 0x30, 0x60, 0xB8, 0x110, 0x240, 0x500, 0xCA0, 0x1B00, 0x3500, 0x6000, 0xB400,
         0x12000, 0x20400, 0x72000, 0x90000, 0x140000, 0x300000, 0x420000, 0xD80000, 0x1200000, 0x3880000,
         0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000]

def dissolve(dest, dw, src, rect, point, seed, count, colour):
    # rect: the source rectangle after clipping (x, y, w, h); src None: the
    # destination itself, its pixels set to colour.
    sx, sy, w, h = rect; px, py = point
    i = (w - 1).bit_length(); j = (h - 1).bit_length()
    if i == 0 or j == 0: return seed
    mask = MASKS[i + j]
    def visit(x, y):
        dest[(py + y) * dw + px + x] = colour if src is None else src[(sy + y) * dw + sx + x]
    visit(0, 0)
    s = seed or mask; done = 0
    for _ in range((1 << (i + j)) - 1):
        if done >= count: break
        x = s & ((1 << i) - 1); y = s >> i
        if x < w and y < h: visit(x, y); done += 1
        s = (s >> 1) ^ (mask if s & 1 else 0)
    return s

lines = [
    'noise argb: ' + noise(3, 2, True, 12345, 10, 200, 15, False),
    'noise red blue, seed -5: ' + noise(3, 2, False, -5, 0, 255, 5, False),
    'noise grey alpha: ' + noise(3, 2, True, 99, 50, 60, 9, True),
    'noise top seed: ' + noise(2, 1, False, 2147483647, 0, 255, 7, False),
    'noise high below low: ' + noise(2, 2, False, 5, 100, 50, 7, False),
    'perlin fractal offsets: ' + perlin(4, 3, False, 3.5, 2.25, 2, 42, False, True, 7, False, [(1.5, -2), (0, 0)]),
    'perlin turbulence red blue: ' + perlin(4, 3, False, 5, 4, 3, 7, False, False, 5, False),
    'perlin stitched argb: ' + perlin(5, 4, True, 3, 3, 2, 1234, True, True, 15, False),
    'perlin grey: ' + perlin(4, 2, False, -2, 3, 1, 0, False, False, 1, True),
    'perlin missing offsets: ' + perlin(3, 2, False, 2.5, 3.5, 3, 11, False, True, 7, False, [(0.5, 1)]),
    'perlin stitched green alpha: ' + perlin(3, 2, True, 2.5, 3.5, 2, -77, True, False, 10, False),
]
d = [0xff0000ff] * 16
r = dissolve(d, 4, None, (0, 0, 4, 4), (0, 0), 7, 5, 0xffff0000)
lines.append('dissolve: %d %s' % (r, words(d, False)))
r = dissolve(d, 4, None, (0, 0, 4, 4), (0, 0), r, 3, 0xff00ff00)
lines.append('dissolve on: %d %s' % (r, words(d, False)))
d = [0xff0000ff] * 15
r = dissolve(d, 5, [0xff00ff00] * 15, (1, 0, 4, 3), (1, 0), 5, 4, 0)
lines.append('dissolve from another: %d %s' % (r, words(d, False)))
d = [0xff0000ff] * 16
r = dissolve(d, 4, None, (2, 1, 2, 3), (2, 1), 9, 3, premul(0xffff0000, 0x80))
lines.append('dissolve clipped: %d %s' % (r, words(d, True)))
with open('NoiseAndDissolveValues.expected', 'w') as f:
    f.write('\n'.join(lines) + '\n')
