a, seed = [], 12345
for i in range(1000000):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    a.append(seed / 2147483648.0)
a.sort()
print(a[0] < a[999999], len(a))
