class Point:
    __slots__ = ("x", "y")
    def __init__(self, x, y): self.x = x; self.y = y
    def add(self, p): self.x += p.x; self.y += p.y
    def norm(self): return self.x * self.x + self.y * self.y
acc, step, total = Point(0, 0), Point(1, 2), 0
for i in range(2000000):
    acc.add(step)
    total = (total + acc.norm()) & 0xFFFFF
    if (i & 1023) == 0: acc.x = 0; acc.y = 0
print(total)
