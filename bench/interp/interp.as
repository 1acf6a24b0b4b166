// A small interpreter written the way code from another compiler comes out:
// untyped values, a tokenizer over character codes, an AST of enum objects
// (an index and its parameters), environments as string-keyed maps searched
// with `in`, and a switch on the node index as the dispatch loop.
class Node {
    public var index;
    public var params;
    public function Node(index, params) { this.index = index; this.params = params; }
}
class Env {
    public var vars;
    public var parent;
    public function Env(parent) { this.vars = {}; this.parent = parent; }
}
var source = "var i = 0; var total = 0; var k = 3;\n" +
    "while (i < 60000) {\n" +
    "  var j = i % 7; var sq = j * j;\n" +
    "  if (j < k) { total = total + sq * i; } else { total = total - j + k; }\n" +
    "  total = total % 1000007;\n" +
    "  i = i + 1;\n" +
    "}\n" +
    "total;\n";

function tokenize(src) {
    var toks = [];
    var pos = 0;
    var n = src.length;
    while (pos < n) {
        var c = src.charCodeAt(pos);
        if (c == 32 || c == 10 || c == 9) { pos++; continue; }
        if (c >= 48 && c <= 57) {
            var v = 0;
            while (pos < n && src.charCodeAt(pos) >= 48 && src.charCodeAt(pos) <= 57) {
                v = v * 10 + (src.charCodeAt(pos) - 48);
                pos++;
            }
            toks.push(new Node(0, [v]));
        } else if ((c >= 97 && c <= 122) || c == 95) {
            var start = pos;
            while (pos < n) {
                var d = src.charCodeAt(pos);
                if (!((d >= 97 && d <= 122) || d == 95 || (d >= 48 && d <= 57))) break;
                pos++;
            }
            toks.push(new Node(1, [src.substr(start, pos - start)]));
        } else {
            toks.push(new Node(2, [src.charAt(pos)]));
            pos++;
        }
    }
    toks.push(new Node(3, []));
    return toks;
}

var keywords = {"var": 1, "while": 2, "if": 3, "else": 4};
var precedence = {"<": 1, "+": 2, "-": 2, "*": 3, "%": 3};

class Parser {
    public var toks;
    public var pos;
    public function Parser(toks) { this.toks = toks; this.pos = 0; }
    public function peek() { return toks[pos]; }
    public function next() { var t = toks[pos]; pos++; return t; }
    public function isSym(s) { var t = toks[pos]; return t.index == 2 && t.params[0] == s; }
    public function isWord(s) { var t = toks[pos]; return t.index == 1 && t.params[0] == s; }
    public function expect(s) { if (!isSym(s)) throw "expected " + s; pos++; }
    public function primary() {
        var t = next();
        switch (t.index) {
        case 0: return new Node(0, [t.params[0]]);
        case 1: return new Node(1, [t.params[0]]);
        default:
            if (t.params[0] == "(") { var e = expr(0); expect(")"); return e; }
            throw "unexpected " + t.params[0];
        }
    }
    public function expr(minPrec) {
        var left = primary();
        while (true) {
            var t = peek();
            if (t.index != 2) break;
            var op = t.params[0];
            if (!(op in precedence)) break;
            var p = precedence[op];
            if (p <= minPrec) break;
            pos++;
            var right = expr(p);
            left = new Node(2, [op, left, right]);
        }
        return left;
    }
    public function block() {
        expect("{");
        var body = [];
        while (!isSym("}")) body.push(statement());
        pos++;
        return new Node(7, [body]);
    }
    public function statement() {
        var t = peek();
        if (t.index == 1 && (t.params[0] in keywords)) {
            switch (keywords[t.params[0]]) {
            case 1:
                pos++;
                var name = next().params[0];
                expect("=");
                var init = expr(0);
                expect(";");
                return new Node(3, [name, init]);
            case 2:
                pos++;
                expect("(");
                var cond = expr(0);
                expect(")");
                return new Node(5, [cond, block()]);
            case 3:
                pos++;
                expect("(");
                var c = expr(0);
                expect(")");
                var yes = block();
                var no = null;
                if (isWord("else")) { pos++; no = block(); }
                return new Node(6, [c, yes, no]);
            }
        }
        var e = expr(0);
        if (isSym("=")) {
            pos++;
            var value = expr(0);
            expect(";");
            return new Node(4, [e.params[0], value]);
        }
        expect(";");
        return new Node(8, [e]);
    }
    public function program() {
        var body = [];
        while (peek().index != 3) body.push(statement());
        return new Node(7, [body]);
    }
}

function lookup(env, name) {
    var e = env;
    while (e != null) {
        if (name in e.vars) return e.vars[name];
        e = e.parent;
    }
    throw "unbound " + name;
}
function assign(env, name, value) {
    var e = env;
    while (e != null) {
        if (name in e.vars) { e.vars[name] = value; return; }
        e = e.parent;
    }
    throw "unbound " + name;
}

function evalNode(node, env) {
    var p = node.params;
    switch (node.index) {
    case 0: return p[0];
    case 1: return lookup(env, p[0]);
    case 2: {
        var a = evalNode(p[1], env);
        var b = evalNode(p[2], env);
        switch (p[0]) {
        case "+": return a + b;
        case "-": return a - b;
        case "*": return a * b;
        case "%": return a % b;
        case "<": return a < b;
        }
        throw "bad operator " + p[0];
    }
    case 3: env.vars[p[0]] = evalNode(p[1], env); return null;
    case 4: assign(env, p[0], evalNode(p[1], env)); return null;
    case 5:
        while (evalNode(p[0], env)) evalNode(p[1], new Env(env));
        return null;
    case 6:
        if (evalNode(p[0], env)) evalNode(p[1], new Env(env));
        else if (p[2] != null) evalNode(p[2], new Env(env));
        return null;
    case 7: {
        var last = null;
        var body = p[0];
        for (var i = 0; i < body.length; i++) last = evalNode(body[i], env);
        return last;
    }
    case 8: return evalNode(p[0], env);
    }
    throw "bad node " + node.index;
}

function run() {
    var count = 0;
    var tree = null;
    for (var r = 0; r < 300; r++) {
        var toks = tokenize(source);
        count += toks.length;
        tree = new Parser(toks).program();
    }
    return count + " " + evalNode(tree, new Env(null));
}
print(run());
