def counter():
    n = 0
    def f():
        nonlocal n
        n += 1
        return n
    return f
total = 0
for i in range(200000):
    c = counter(); c(); c()
    o = {"k": i, "v": c()}
    o["w"] = o["k"] + o["v"]
    total = (total + o["w"]) & 0xFFFFFF
print(total)
