local a, seed = {}, 12345
for i = 1, 1000000 do
  seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
  a[i] = seed / 2147483648.0
end
table.sort(a)
print(a[1] < a[1000000], #a)
