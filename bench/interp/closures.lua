local function counter() local n = 0; return function() n = n + 1; return n end end
local total = 0
for i = 0, 199999 do
  local c = counter(); c(); c()
  local o = {k = i, v = c()}
  o.w = o.k + o.v
  total = (total + o.w) & 0xFFFFFF
end
print(total)
