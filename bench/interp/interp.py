# The twin of interp.as: a tokenizer, an AST of enum objects, environments as
# string-keyed dicts, and an if-chain on the node index as the dispatch loop.
import math


class Node:
    __slots__ = ("index", "params")

    def __init__(self, index, params):
        self.index = index
        self.params = params


class Env:
    __slots__ = ("vars", "parent")

    def __init__(self, parent):
        self.vars = {}
        self.parent = parent


source = ("var i = 0; var total = 0; var k = 3;\n"
          "while (i < 60000) {\n"
          "  var j = i % 7; var sq = j * j;\n"
          "  if (j < k) { total = total + sq * i; } else { total = total - j + k; }\n"
          "  total = total % 1000007;\n"
          "  i = i + 1;\n"
          "}\n"
          "total;\n")


def tokenize(src):
    toks = []
    pos = 0
    n = len(src)
    while pos < n:
        c = ord(src[pos])
        if c == 32 or c == 10 or c == 9:
            pos += 1
            continue
        if 48 <= c <= 57:
            v = 0
            while pos < n and 48 <= ord(src[pos]) <= 57:
                v = v * 10 + (ord(src[pos]) - 48)
                pos += 1
            toks.append(Node(0, [v]))
        elif 97 <= c <= 122 or c == 95:
            start = pos
            while pos < n:
                d = ord(src[pos])
                if not (97 <= d <= 122 or d == 95 or 48 <= d <= 57):
                    break
                pos += 1
            toks.append(Node(1, [src[start:pos]]))
        else:
            toks.append(Node(2, [src[pos]]))
            pos += 1
    toks.append(Node(3, []))
    return toks


keywords = {"var": 1, "while": 2, "if": 3, "else": 4}
precedence = {"<": 1, "+": 2, "-": 2, "*": 3, "%": 3}


class Parser:
    def __init__(self, toks):
        self.toks = toks
        self.pos = 0

    def peek(self):
        return self.toks[self.pos]

    def next(self):
        t = self.toks[self.pos]
        self.pos += 1
        return t

    def is_sym(self, s):
        t = self.toks[self.pos]
        return t.index == 2 and t.params[0] == s

    def is_word(self, s):
        t = self.toks[self.pos]
        return t.index == 1 and t.params[0] == s

    def expect(self, s):
        if not self.is_sym(s):
            raise Exception("expected " + s)
        self.pos += 1

    def primary(self):
        t = self.next()
        if t.index == 0:
            return Node(0, [t.params[0]])
        if t.index == 1:
            return Node(1, [t.params[0]])
        if t.params[0] == "(":
            e = self.expr(0)
            self.expect(")")
            return e
        raise Exception("unexpected " + str(t.params[0]))

    def expr(self, min_prec):
        left = self.primary()
        while True:
            t = self.peek()
            if t.index != 2:
                break
            op = t.params[0]
            if op not in precedence:
                break
            p = precedence[op]
            if p <= min_prec:
                break
            self.pos += 1
            right = self.expr(p)
            left = Node(2, [op, left, right])
        return left

    def block(self):
        self.expect("{")
        body = []
        while not self.is_sym("}"):
            body.append(self.statement())
        self.pos += 1
        return Node(7, [body])

    def statement(self):
        t = self.peek()
        if t.index == 1 and t.params[0] in keywords:
            kw = keywords[t.params[0]]
            if kw == 1:
                self.pos += 1
                name = self.next().params[0]
                self.expect("=")
                init = self.expr(0)
                self.expect(";")
                return Node(3, [name, init])
            if kw == 2:
                self.pos += 1
                self.expect("(")
                cond = self.expr(0)
                self.expect(")")
                return Node(5, [cond, self.block()])
            if kw == 3:
                self.pos += 1
                self.expect("(")
                c = self.expr(0)
                self.expect(")")
                yes = self.block()
                no = None
                if self.is_word("else"):
                    self.pos += 1
                    no = self.block()
                return Node(6, [c, yes, no])
        e = self.expr(0)
        if self.is_sym("="):
            self.pos += 1
            value = self.expr(0)
            self.expect(";")
            return Node(4, [e.params[0], value])
        self.expect(";")
        return Node(8, [e])

    def program(self):
        body = []
        while self.peek().index != 3:
            body.append(self.statement())
        return Node(7, [body])


def lookup(env, name):
    e = env
    while e is not None:
        if name in e.vars:
            return e.vars[name]
        e = e.parent
    raise Exception("unbound " + name)


def assign(env, name, value):
    e = env
    while e is not None:
        if name in e.vars:
            e.vars[name] = value
            return
        e = e.parent
    raise Exception("unbound " + name)


def eval_node(node, env):
    p = node.params
    i = node.index
    if i == 0:
        return p[0]
    if i == 1:
        return lookup(env, p[0])
    if i == 2:
        a = eval_node(p[1], env)
        b = eval_node(p[2], env)
        op = p[0]
        if op == "+":
            return a + b
        if op == "-":
            return a - b
        if op == "*":
            return a * b
        if op == "%":
            return int(math.fmod(a, b))
        if op == "<":
            return a < b
        raise Exception("bad operator " + op)
    if i == 3:
        env.vars[p[0]] = eval_node(p[1], env)
        return None
    if i == 4:
        assign(env, p[0], eval_node(p[1], env))
        return None
    if i == 5:
        while eval_node(p[0], env):
            eval_node(p[1], Env(env))
        return None
    if i == 6:
        if eval_node(p[0], env):
            eval_node(p[1], Env(env))
        elif p[2] is not None:
            eval_node(p[2], Env(env))
        return None
    if i == 7:
        last = None
        for s in p[0]:
            last = eval_node(s, env)
        return last
    if i == 8:
        return eval_node(p[0], env)
    raise Exception("bad node " + str(i))


count = 0
tree = None
for r in range(300):
    toks = tokenize(source)
    count += len(toks)
    tree = Parser(toks).program()
print(str(count) + " " + str(eval_node(tree, Env(None))))
