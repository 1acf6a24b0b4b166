local parts, s = {}, ""
for i = 0, 199999 do
  s = s .. tostring(i % 10)
  if #s >= 100 then parts[#parts + 1] = s; s = "" end
end
print(#parts, #table.concat(parts))
