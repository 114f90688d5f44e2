"""What a gated header declares is seen only where the header may be included: a function or class
it declares, written by hand elsewhere (a prototype of its own, a call through it), is refused as
its include is. A class a header befriends (a key's maker) is defined once, where it lives.

Used by check-include-rules.py.
"""
import os
import re

from cpp_tokens import Scan

BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)
LINE_COMMENT = re.compile(r"//[^\n]*")
LITERAL = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
# `type name(` at the start of a line: a function declared there.
FUNCTION = re.compile(r"^\s*(?:template\s*<[^>]*>\s*)?(?:(?:inline|static|constexpr|extern|\[\[\w+\]\])\s+)*"
                      r"(?:[\w:]+(?:<[^;(){}]*>)?[\s*&]+)+(?:\w+::)*([A-Za-z_]\w*)\s*\(")
CLASS = re.compile(r"^\s*(?:class|struct)\s+([A-Za-z_]\w*)\s*(?:final\s*)?(?:[:{]|$)")
FRIEND = re.compile(r"\bfriend\s+(?:class|struct)\s+(?:\w+::)*([A-Za-z_]\w*)\s*;")
BRACE = re.compile(r"namespace\s*[\w:]*\s*\{|[{}]")


def plain_code(text):
    """text without comments and literals, its lines kept."""
    text = BLOCK_COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    return LITERAL.sub('""', LINE_COMMENT.sub("", text))


def declared_names(text):
    """The functions and classes declared at namespace scope."""
    names, braces = set(), []
    for line in plain_code(text).splitlines():
        if all(kind == "namespace" for kind in braces) and not line.lstrip().startswith(("#", "return", "using")):
            for pattern in (FUNCTION, CLASS):
                match = pattern.match(line)
                if match and match.group(1) != "operator":
                    names.add(match.group(1))
        for brace in BRACE.findall(line):
            if brace == "}":
                if braces:
                    braces.pop()
            else:
                braces.append("namespace" if brace.startswith("namespace") else "other")
    return names


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def private_names(root, gates, sources):
    """{name: the gated header that alone declares it}: a name another header also declares is not its."""
    own, elsewhere = {}, set()
    for header in gates:
        path = header.strip('"')
        if header.startswith('"') and os.path.exists(os.path.join(root, path)):
            for name in declared_names(read(root, path)):
                own[name] = header
    for path in sources:
        if path.endswith(".h") and f'"{path}"' not in gates:
            elsewhere |= declared_names(read(root, path))
    return {name: header for name, header in own.items() if name not in elsewhere}


def name_problems(root, sources, gates, allowed_place, shown):
    """Each mention of a gated header's own name in a source that may not include it."""
    names = private_names(root, gates, sources)
    anywhere = re.compile(r"\b(?:" + "|".join(map(re.escape, sorted(names))) + r")\b") if names else None
    problems = []
    for path in sources:
        text = read(root, path)
        if anywhere is None or not anywhere.search(text):
            continue
        scan = Scan(text)
        for k, token in enumerate(scan.toks):
            header = names.get(token)
            if header is None or path == header.strip('"') or allowed_place(path, header) is not None:
                continue
            if k > 1 and scan.toks[k - 2] == "friend":
                continue
            problems.append(f"{path}:{scan.lines[k]}: names {token}, which {header} declares ({gates[header]}):"
                            f" it is its module's alone, written by hand or not; or, where this file must include"
                            f" it, add to {shown} the line\n    {header} {path} <why, a short phrase>")
    return problems


def friend_problems(root, sources, befriending_sources):
    """A class a header befriends defined in more than one source: the second makes a key of its own."""
    befriended = {}
    for path in sources:
        for name in FRIEND.findall(plain_code(read(root, path))):
            befriended.setdefault(name, path)
    definitions = {}
    for path in (*sources, *befriending_sources):
        for number, line in enumerate(plain_code(read(root, path)).splitlines(), 1):
            match = CLASS.match(line)
            if match and match.group(1) in befriended:
                definitions.setdefault(match.group(1), []).append(f"{path}:{number}")
    problems = []
    for name, places in sorted(definitions.items()):
        for place in places if len(places) > 1 else []:
            others = ", ".join(other for other in places if other != place)
            problems.append(f"{place}: defines {name}, which {befriended[name]} befriends, as {others} does too:"
                            " a friend is defined once, where it lives")
    return problems
