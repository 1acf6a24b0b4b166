#!/usr/bin/env python3
"""Prints the sources, of those given, that define a name at namespace scope
which an earlier one of them defines too (a type, a constant, a variable, a
function, an alias or a macro). In a unity build such sources would collide
with their neighbours, so they are compiled alone. The match is by name only:
an overload or a redeclaration also counts, which only costs a separate unit.
With --using-alone first, a source with a using-directive at file scope is
printed too (the libraries' batches)."""
import os
import re
import sys

PATTERNS = [
    # types
    re.compile(r'^(?:template\s*<[^>]*>\s*)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(\w+)\b(?!\s*;)'),
    # aliases
    re.compile(r'^using\s+(\w+)\s*='),
    # macros
    re.compile(r'^#\s*define\s+(\w+)'),
    # variables and constants: declarator followed by =, [, { or ;
    re.compile(r'^(?:(?:static|inline|constexpr|const|thread_local|extern)\s+)*'
               r'[\w:]+(?:\s*<[^;=(]*>)?[\s\*&]+(\w+)\s*(?:=|\[|\{|;)'),
    # functions: a name followed by its parameter list
    re.compile(r'^(?:template\s*<[^>]*>\s*)?(?:(?:static|inline|constexpr|\[\[\w+\]\])\s+)*'
               r'[\w:]+(?:\s*<[^;=(]*>)?[\s\*&]+(\w+)\s*\('),
]
IGNORED = {'TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST', 'INSTANTIATE_TEST_SUITE_P',
           'main', 'return', 'operator', 'namespace', 'if', 'for', 'while', 'switch'}
STRING = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')


def names(path):
    """The names a source defines where only namespaces enclose them."""
    found = set()
    stack = []          # one entry per open brace: True when a namespace's
    in_comment = False
    pending_ns = False  # a namespace header whose brace is still to come
    with open(path, errors='replace') as f:
        for raw in f:
            line = raw.rstrip('\n')
            if in_comment:
                end = line.find('*/')
                if end < 0:
                    continue
                line = line[end + 2:]
                in_comment = False
            line = STRING.sub('""', line)
            line = re.sub(r'/\*.*?\*/', ' ', line)
            if '/*' in line:
                line, in_comment = line[:line.find('/*')], True
            line = line.split('//')[0]
            text = line.strip()
            if all(stack) and text and not re.match(r'^(?:inline\s+)?namespace\b|^using\s+namespace\b', text):
                for p in PATTERNS:
                    m = p.match(text)
                    if m and m.group(1) not in IGNORED:
                        found.add(m.group(1))
                        break
            if re.match(r'^(?:inline\s+)?namespace\b[^;=]*$', text):
                pending_ns = True
            for ch in text:
                if ch == '{':
                    stack.append(pending_ns)
                    pending_ns = False
                elif ch == '}' and stack:
                    stack.pop()
            if text.endswith(';'):
                pending_ns = False
    return found


def header_names(path, root):
    """The names of the test headers (quoted includes below tests/) a source
    includes: a name a neighbour defines for itself hides or clashes with
    them."""
    found = set()
    with open(path, errors='replace') as f:
        for line in f:
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m:
                continue
            for cand in (os.path.join(root, m.group(1)), os.path.join(os.path.dirname(path), m.group(1))):
                if '/tests/' in os.path.abspath(cand) and os.path.isfile(cand):
                    found |= names(cand)
                    break
    return found


USING = re.compile(r'^using\s+namespace\b')


def uses_namespace(path):
    """Whether a source opens a namespace for the rest of its file: in a
    batch the directive would reach its neighbours too."""
    with open(path, errors='replace') as f:
        return any(USING.match(line) for line in f)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = sys.argv[1:]
    using_alone = bool(args) and args[0] == '--using-alone'
    if using_alone:
        args = args[1:]
    seen = set()         # names the earlier sources define themselves
    seen_headers = set()  # names of the headers they include
    for path in args:
        mine = names(path)
        theirs = header_names(path, root)
        if mine & (seen | seen_headers) or theirs & seen or (using_alone and uses_namespace(path)):
            print(path)
        seen |= mine
        seen_headers |= theirs


if __name__ == '__main__':
    main()
