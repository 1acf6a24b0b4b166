-- The twin of interp.as: a tokenizer, an AST of enum tables, environments as
-- string-keyed tables, and an if-chain on the node index as the dispatch loop.
local function Node(index, params) return {index = index, params = params} end
local function Env(parent) return {vars = {}, parent = parent} end
local source = "var i = 0; var total = 0; var k = 3;\n" ..
    "while (i < 60000) {\n" ..
    "  var j = i % 7; var sq = j * j;\n" ..
    "  if (j < k) { total = total + sq * i; } else { total = total - j + k; }\n" ..
    "  total = total % 1000007;\n" ..
    "  i = i + 1;\n" ..
    "}\n" ..
    "total;\n"

local byte, sub = string.byte, string.sub
local function tokenize(src)
  local toks, pos, n = {}, 1, #src
  while pos <= n do
    local c = byte(src, pos)
    if c == 32 or c == 10 or c == 9 then
      pos = pos + 1
    elseif c >= 48 and c <= 57 then
      local v = 0
      while pos <= n and byte(src, pos) >= 48 and byte(src, pos) <= 57 do
        v = v * 10 + (byte(src, pos) - 48)
        pos = pos + 1
      end
      toks[#toks + 1] = Node(0, {v})
    elseif (c >= 97 and c <= 122) or c == 95 then
      local start = pos
      while pos <= n do
        local d = byte(src, pos)
        if not ((d >= 97 and d <= 122) or d == 95 or (d >= 48 and d <= 57)) then break end
        pos = pos + 1
      end
      toks[#toks + 1] = Node(1, {sub(src, start, pos - 1)})
    else
      toks[#toks + 1] = Node(2, {sub(src, pos, pos)})
      pos = pos + 1
    end
  end
  toks[#toks + 1] = Node(3, {})
  return toks
end

local keywords = {["var"] = 1, ["while"] = 2, ["if"] = 3, ["else"] = 4}
local precedence = {["<"] = 1, ["+"] = 2, ["-"] = 2, ["*"] = 3, ["%"] = 3}

local Parser = {}
Parser.__index = Parser
function Parser.new(toks) return setmetatable({toks = toks, pos = 1}, Parser) end
function Parser:peek() return self.toks[self.pos] end
function Parser:next() local t = self.toks[self.pos]; self.pos = self.pos + 1; return t end
function Parser:isSym(s) local t = self.toks[self.pos]; return t.index == 2 and t.params[1] == s end
function Parser:isWord(s) local t = self.toks[self.pos]; return t.index == 1 and t.params[1] == s end
function Parser:expect(s) if not self:isSym(s) then error("expected " .. s) end; self.pos = self.pos + 1 end
function Parser:primary()
  local t = self:next()
  if t.index == 0 then return Node(0, {t.params[1]})
  elseif t.index == 1 then return Node(1, {t.params[1]})
  else
    if t.params[1] == "(" then local e = self:expr(0); self:expect(")"); return e end
    error("unexpected " .. t.params[1])
  end
end
function Parser:expr(minPrec)
  local left = self:primary()
  while true do
    local t = self:peek()
    if t.index ~= 2 then break end
    local op = t.params[1]
    local p = precedence[op]
    if p == nil then break end
    if p <= minPrec then break end
    self.pos = self.pos + 1
    local right = self:expr(p)
    left = Node(2, {op, left, right})
  end
  return left
end
function Parser:block()
  self:expect("{")
  local body = {}
  while not self:isSym("}") do body[#body + 1] = self:statement() end
  self.pos = self.pos + 1
  return Node(7, {body})
end
function Parser:statement()
  local t = self:peek()
  if t.index == 1 and keywords[t.params[1]] ~= nil then
    local kw = keywords[t.params[1]]
    if kw == 1 then
      self.pos = self.pos + 1
      local name = self:next().params[1]
      self:expect("=")
      local init = self:expr(0)
      self:expect(";")
      return Node(3, {name, init})
    elseif kw == 2 then
      self.pos = self.pos + 1
      self:expect("(")
      local cond = self:expr(0)
      self:expect(")")
      return Node(5, {cond, self:block()})
    elseif kw == 3 then
      self.pos = self.pos + 1
      self:expect("(")
      local c = self:expr(0)
      self:expect(")")
      local yes = self:block()
      local no = false
      if self:isWord("else") then self.pos = self.pos + 1; no = self:block() end
      return Node(6, {c, yes, no})
    end
  end
  local e = self:expr(0)
  if self:isSym("=") then
    self.pos = self.pos + 1
    local value = self:expr(0)
    self:expect(";")
    return Node(4, {e.params[1], value})
  end
  self:expect(";")
  return Node(8, {e})
end
function Parser:program()
  local body = {}
  while self:peek().index ~= 3 do body[#body + 1] = self:statement() end
  return Node(7, {body})
end

local function lookup(env, name)
  local e = env
  while e ~= nil do
    local v = e.vars[name]
    if v ~= nil then return v end
    e = e.parent
  end
  error("unbound " .. name)
end
local function assign(env, name, value)
  local e = env
  while e ~= nil do
    if e.vars[name] ~= nil then e.vars[name] = value; return end
    e = e.parent
  end
  error("unbound " .. name)
end

local fmod = math.fmod
local evalNode
function evalNode(node, env)
  local p = node.params
  local i = node.index
  if i == 0 then return p[1]
  elseif i == 1 then return lookup(env, p[1])
  elseif i == 2 then
    local a = evalNode(p[2], env)
    local b = evalNode(p[3], env)
    local op = p[1]
    if op == "+" then return a + b
    elseif op == "-" then return a - b
    elseif op == "*" then return a * b
    elseif op == "%" then return fmod(a, b)
    elseif op == "<" then return a < b
    end
    error("bad operator " .. op)
  elseif i == 3 then env.vars[p[1]] = evalNode(p[2], env); return nil
  elseif i == 4 then assign(env, p[1], evalNode(p[2], env)); return nil
  elseif i == 5 then
    while evalNode(p[1], env) do evalNode(p[2], Env(env)) end
    return nil
  elseif i == 6 then
    if evalNode(p[1], env) then evalNode(p[2], Env(env))
    elseif p[3] then evalNode(p[3], Env(env)) end
    return nil
  elseif i == 7 then
    local last = nil
    local body = p[1]
    for k = 1, #body do last = evalNode(body[k], env) end
    return last
  elseif i == 8 then return evalNode(p[1], env)
  end
  error("bad node " .. i)
end

local count, tree = 0, nil
for r = 1, 300 do
  local toks = tokenize(source)
  count = count + #toks
  tree = Parser.new(toks):program()
end
print(count .. " " .. evalNode(tree, Env(nil)))
