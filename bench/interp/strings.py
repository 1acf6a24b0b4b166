parts, s = [], ""
for i in range(200000):
    s += str(i % 10)
    if len(s) >= 100:
        parts.append(s); s = ""
print(len(parts), len("".join(parts)))
