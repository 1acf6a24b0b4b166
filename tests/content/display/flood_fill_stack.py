import sys
# The flood fill's segment walk with its fixed stack of 15999 segments,
# restated from its rules: prints the lines FloodFillStackLimit.expected holds.
def flood(W, H, pix, x, y, color, boundsFirst=True):
    old = pix[y][x]
    if old == color: return 0
    stack = []; over = [False]; count = [0]
    def fillable(cx, cy): return 0 <= cx < W and pix[cy][cx] == old
    def fill(cx, cy): pix[cy][cx] = color; count[0] += 1
    def push(r, l, rt, d):
        if over[0]: return False
        if boundsFirst and not (0 <= r + d < H): return True
        if len(stack) >= 15999: over[0] = True; return False
        if 0 <= r + d < H: stack.append((r, l, rt, d))
        return True
    push(y - 1, x, x, 1)
    while stack and not over[0]:
        r, xl, xr, d = stack.pop()
        yy = r + d
        j = xl
        while fillable(j, yy): fill(j, yy); j -= 1
        if j < xl:
            left = j + 1
            if not push(yy, left, xl, -d): break
            i = xl
            while fillable(i + 1, yy): fill(i + 1, yy); i += 1
            if not push(yy, left, i, d): break
            if i > xr and not push(yy, xr + 1, i, -d): break
            nxt = i + 2
        else:
            nxt = xl + 1
        stop = False
        while nxt <= xr:
            k = nxt
            while k <= xr and not fillable(k, yy): k += 1
            if k > xr: break
            i = k; fill(i, yy)
            while fillable(i + 1, yy): fill(i + 1, yy); i += 1
            if not push(yy, k, i, d): stop = True; break
            if i > xr and not push(yy, xr + 1, i, -d): stop = True; break
            nxt = i + 2
        if stop: break
    return count[0]

def pattern(W, H, shift):
    # even rows open; odd rows open at columns (x + shift*row) % 2 == 0... simple comb
    pix = [[0]*W for _ in range(H)]
    for yy in range(H):
        if yy % 2 == 1:
            for xx in range(W):
                if (xx + (yy // 2) * shift) % 2 == 1: pix[yy][xx] = 1
    return pix

for W, H, s in [(2000, 100, 0), (2001, 100, 0), (2000, 100, 1), (1999, 120, 1)]:
    p = pattern(W, H, s)
    n = flood(W, H, p, 0, 0, 2)
    rows = [sum(1 for v in p[yy] if v == 2) for yy in range(H)]
    last = max(i for i in range(H) if rows[i])
    print(W, H, s, n, last, rows[last], rows[last-1] if last else 0)
