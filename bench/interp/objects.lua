local Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end
function Point:add(p) self.x = self.x + p.x; self.y = self.y + p.y end
function Point:norm() return self.x * self.x + self.y * self.y end
local acc, step, total = Point.new(0, 0), Point.new(1, 2), 0
for i = 0, 1999999 do
  acc:add(step)
  total = (total + acc:norm()) & 0xFFFFF
  if (i & 1023) == 0 then acc.x = 0; acc.y = 0 end
end
print(total)
