#!/usr/bin/env python3
"""Puts a library's sources into unity groups so that no two files in one
group define a file-local thing (a name in an anonymous namespace, a static
function or constant, a macro) under the same name.

Merged into one translation unit, two such names either clash (a compile
error) or, worse, meet as overloads and a call quietly picks the other file's
function. Keeping them apart makes a unity build mean the same program as a
file-by-file one. Writes a CMake file that sets UNITY_GROUP on each source.

usage: unity_groups.py OUT.cmake BATCH_SIZE SOURCE...
"""
import re
import sys

KEYWORDS = {
    'if', 'for', 'while', 'switch', 'return', 'sizeof', 'decltype', 'alignof', 'noexcept', 'static_assert',
    'operator', 'template', 'typename', 'const', 'constexpr', 'static', 'inline', 'auto', 'void', 'int', 'bool',
    'char', 'double', 'float', 'long', 'short', 'unsigned', 'signed', 'struct', 'class', 'enum', 'union',
    'namespace', 'using', 'typedef', 'extern', 'Q_DECLARE_METATYPE', 'Q_OBJECT', 'emit', 'explicit', 'final',
    'override', 'volatile', 'thread_local', 'mutable', 'friend', 'public', 'private', 'protected', 'default',
    'delete', 'new', 'this', 'true', 'false', 'nullptr', 'co_await', 'co_return', 'co_yield', 'requires',
    'concept', 'consteval', 'constinit',
}

TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<pp>^[ \t]*\#(?:[^\n\\]|\\.)*)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>::|[{}();=\[\]<>,])
''', re.S | re.M | re.X)


def local_names(text):
    """The names a source file declares outside any function or class body."""
    names = set()
    for m in re.finditer(r'^[ \t]*#[ \t]*define[ \t]+(\w+)', text, re.M):
        names.add(m.group(1))
    depth = 0          # braces that are not namespaces
    stack = []         # for each open brace: whether it belongs to a namespace
    statement = []     # tokens of the current top-level statement
    for m in TOKEN.finditer(text):
        kind = m.lastgroup if m.lastgroup != 'delim' else 'string'
        if kind in ('comment', 'pp', 'string'):
            continue
        tok = m.group(kind)
        if depth > 0:
            if tok == '{':
                stack.append(False)
                depth += 1
            elif tok == '}':
                stack.pop()
                depth -= 1
                if depth == 0:
                    statement = []
            continue
        if tok == '{':
            if statement and statement[0] == 'namespace' or statement[:2] == ['extern', '"C"']:
                stack.append(True)
            else:
                name = declared(statement)
                if name:
                    names.add(name)
                stack.append(False)
                depth += 1
            statement = []
        elif tok == '}':
            if stack:
                stack.pop()
            statement = []
        elif tok == ';':
            forward = len(statement) == 2 and statement[0] in ('class', 'struct')
            name = None if forward else declared(statement)
            if name:
                names.add(name)
            statement = []
        else:
            statement.append(tok)
    return names


def declared(statement):
    if not statement or statement[0] in ('using', 'namespace', 'template', 'friend', 'static_assert'):
        if statement and statement[0] == 'using' and len(statement) > 2 and statement[2] == '=':
            return statement[1]
        if statement and statement[0] == 'using' and statement[1:2] != ['namespace']:
            return statement[-1]  # using Other::name;
        if not (statement and statement[0] == 'template'):
            return None
        # template<...> declarations: skip the parameter list
        depth = 0
        for i, t in enumerate(statement):
            if t == '<':
                depth += 1
            elif t == '>':
                depth -= 1
                if depth == 0:
                    return declared(statement[i + 1:])
        return None
    if statement[0] == 'typedef':
        idents = [t for t in statement if re.match(r'\w', t)]
        return idents[-1] if idents else None
    if statement[0] in ('struct', 'class', 'enum', 'union'):
        rest = [x for x in statement[1:] if x not in ('class', 'struct')]
        if rest and re.match(r'[A-Za-z_]\w*$', rest[0]) and rest[0] not in KEYWORDS:
            return rest[0] if len(rest) == 1 or rest[1] != '::' else None
        return None
    # The name before the first '(' (a function) or before '=', '[', '{' (a variable).
    angle = 0
    for i, t in enumerate(statement):
        if t == '<':
            angle += 1
        elif t == '>':
            angle = max(0, angle - 1)
        elif angle == 0 and t in ('(', '=', '['):
            if i == 0:
                return None
            name = statement[i - 1]
            if not re.match(r'[A-Za-z_]\w*$', name) or name in KEYWORDS:
                return None
            if i >= 2 and statement[i - 2] == '::':
                return None  # a member defined out of its class
            return name
    idents = [t for t in statement if re.match(r'[A-Za-z_]\w*$', t) and t not in KEYWORDS]
    if len(statement) >= 2 and idents and statement[-1] == idents[-1] and '::' not in statement[-2:]:
        return idents[-1]
    return None


def stands_alone(text):
    """Whether a file leaks names into whatever follows it: Xlib's macros
    (None, Bool, Status...), its own macros that it does not #undef, or a
    namespace it opens for the whole file."""
    if re.search(r'^[ \t]*#[ \t]*include[ \t]*<X11/', text, re.M):
        return True
    defined = set(re.findall(r'^[ \t]*#[ \t]*define[ \t]+(\w+)', text, re.M))
    undefined = set(re.findall(r'^[ \t]*#[ \t]*undef[ \t]+(\w+)', text, re.M))
    if defined - undefined:
        return True
    # A namespace opened for the whole file is opened for every file after it.
    return bool(re.search(r'^using namespace (?!std\b)', text, re.M))


def main():
    out, batch, sources = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    sources = sorted(s for s in sources if s.endswith('.cpp'))
    names = {}
    alone = set()
    for path in sources:
        with open(path, encoding='utf-8') as f:
            text = f.read()
        # Two files of one name (agent/run_outcome.cpp, browser/run_outcome.cpp)
        # most often declare one name two ways in their headers.
        names[path] = local_names(text) | {'file:' + path.rsplit('/', 1)[-1]}
        if stands_alone(text):
            alone.add(path)
    owners = {}
    for path, found in names.items():
        for name in found:
            owners.setdefault(name, []).append(path)
    shared = {name for name, paths in owners.items() if len(paths) > 1}
    # As many groups as the size asks, or as the most widely shared name
    # needs; the files with the most shared names are placed first, each in
    # the smallest group it does not clash with.
    together = [path for path in sources if path not in alone]
    widest = max((len(paths) for name, paths in owners.items() if name in shared), default=1)
    count = max(-(-len(together) // batch), widest, 1)
    groups = [([], set()) for _ in range(count)]
    assignment = {}
    for path in sorted(together, key=lambda p: (-len(names[p] & shared), p)):
        mine = names[path] & shared
        free = [i for i, (members, taken) in enumerate(groups) if not (mine & taken)]
        if not free:
            groups.append(([], set()))
            free = [len(groups) - 1]
        index = min(free, key=lambda i: (len(groups[i][0]), i))
        groups[index][0].append(path)
        groups[index][1].update(mine)
        assignment[path] = index
    for path in sorted(alone):
        groups.append(([path], set()))
        assignment[path] = len(groups) - 1
    with open(out + '.new', 'w', encoding='utf-8') as f:
        f.write('# Written by cmake/unity_groups.py; do not edit.\n')
        for path in sources:
            f.write('set_source_files_properties("%s" PROPERTIES UNITY_GROUP "g%d")\n' % (path, assignment[path]))
    import os
    os.replace(out + '.new', out)


if __name__ == '__main__':
    main()
