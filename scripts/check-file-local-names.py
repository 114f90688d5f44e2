#!/usr/bin/env python3
"""Fails when a file-local name of one source could meet another source of its unity target.

The libraries and test executables compile their sources eight to a unit, in sorted order, so
whatever a source declares outside its functions reaches the sources after it in its unit, and a
new source moves later sources into other units. So that no source's meaning, or whether it
builds, depends on its unit, a name file-local to a source (in an anonymous namespace, a
namespace-scope static or const, a type, alias or using-declaration of the source, a macro left
defined) is, within its target:
  - file-local in no other source, unless both declare the same alias of the same thing;
  - declared by no other source at namespace scope around it (a file-local function beside the
    target's own function of that name would hide or overload it in the sources after it);
  - not the name of a local variable, parameter or alias of another source whose code sees it
    (-Wshadow fails the build once the two share a unit), unless that is the same alias;
  - for a macro, not a word of any other source.
A name counts in its namespace: one in a namespace of its source's own meets only the sources
whose code lies in that namespace.

    check-file-local-names.py --target NAME SOURCE... [--target NAME SOURCE...]...

Only .cpp arguments count, so a target's source list can be passed as it stands.
"""
import os
import re
import sys
from collections import defaultdict

sys.dont_write_bytecode = True  # nothing written beside the sources
from cpp_tokens import (CLASS_KEYS, EXPRESSION_WORDS, declarators, is_function_head, is_identifier,  # noqa: E402
                        skip_balanced, strip_prefix, tokens)

MACRO_CALL = re.compile(r"[A-Z][A-Z0-9_]*")
# Kinds that a local variable, parameter or alias of another source shadows under -Wshadow (clang:
# variables; GCC: aliases). A name a using-declaration takes is a type when capitalised, as the
# tree spells types.
SHADOWED_KINDS = {"variable", "alias", "type by using-declaration"}
# A using-declaration names an entity declared elsewhere, often by another source of its target.
USING_KINDS = {"using-declaration", "type by using-declaration"}


def takes_parameters(decl, paren):
    """`T name(...)` declares a function when its parentheses hold parameters, not arguments."""
    inner = decl[paren + 1:skip_balanced(decl, paren) - 1]
    return not any(t in ('""', "''") or t[0].isdigit() for t in inner)


class Source:
    header_aliases = {}  # (namespace, name) -> what the alias names, from every header

    def __init__(self, path):
        self.path = os.path.relpath(path)
        self.aliases = {}
        # (namespace, name) -> (kind, what it is when an alias) of each file-local name; the
        # namespace is the tuple of its named namespaces, anonymous ones left out.
        self.local = {}
        self.declared = {}  # (namespace, name) -> kind of the other names declared at namespace scope
        self.opened = {()}  # the namespaces the source's code lies in
        self.namespace = ()
        with open(path, encoding="utf-8", errors="replace") as f:
            self.toks, self.macros = tokens(f.read())
        self.parse()
        self.inner_names = self.inner_declarations()

    def add(self, name, kind, local, signature=None):
        if local:
            self.local.setdefault((self.namespace, name), (kind, signature))
        else:
            self.declared.setdefault((self.namespace, name), kind)

    def parse(self):
        toks = self.toks
        namespaces = []  # per open namespace: its names, "" for an anonymous one
        i, n = 0, len(toks)
        decl = []
        while i < n:
            t = toks[i]
            if t == "}" and not decl:
                if namespaces:
                    namespaces.pop()
                    self.namespace = tuple(x for names in namespaces for x in names if x)
                i += 1
            elif t == ";":
                self.declaration(decl, namespaces)
                decl = []
                i += 1
            elif t == "{":
                head = strip_prefix(decl)
                end = skip_balanced(toks, i)
                if head[:1] == ["namespace"] or head[:2] == ["inline", "namespace"] or head[:2] == ["extern", '""']:
                    named = [x for x in head if is_identifier(x) and x not in ("namespace", "inline", "extern")]
                    if any("" in names for names in namespaces) and named:
                        # Its name is file-local; other sources may open it too.
                        self.add(named[0], "namespace", True, ("namespace",))
                    namespaces.append(named if named or head[0] == "extern" else [""])
                    self.namespace = tuple(x for names in namespaces for x in names if x)
                    self.opened.add(self.namespace)
                    decl = []
                    i += 1
                elif head[:1] and (head[0] in CLASS_KEYS or head[:2] in (["typedef", k] for k in CLASS_KEYS)):
                    self.class_definition(head, toks[i + 1:end - 1])
                    decl = decl + ["{", "}"]
                    i = end
                elif is_function_head(head):
                    self.declaration(decl, namespaces, body=True)
                    decl = []
                    i = end
                else:
                    decl = decl + toks[i:end]
                    i = end
            elif t in ("(", "["):
                end = skip_balanced(toks, i)
                decl = decl + toks[i:end]
                i = end
            else:
                decl.append(t)
                i += 1

    def class_definition(self, head, body):
        """`struct Name ... { body }`, `enum [class] Name [: type] { ... }`, `typedef struct {..} Name`."""
        if head[0] == "typedef":
            head = head[1:]
        enum = head[0] == "enum"
        scoped = enum and len(head) > 1 and head[1] in ("class", "struct")
        j = 2 if scoped else 1
        while j < len(head) and head[j] in ("[", "alignas", "__attribute__"):
            j = skip_balanced(head, j if head[j] == "[" else j + 1)
        if j < len(head) and is_identifier(head[j]) and head[j] != "final":
            if head[j + 1:j + 2] not in (["::"], ["<"]):  # a member's or a specialisation's
                self.add(head[j], "type", True)
        if enum and not scoped:
            for k, t in enumerate(body):
                if is_identifier(t) and (k == 0 or body[k - 1] == ","):
                    self.add(t, "enumerator", True)

    def declaration(self, decl, namespaces, body=False):
        in_anonymous = any("" in names for names in namespaces)
        decl = strip_prefix(decl)
        if not decl:
            return
        first = decl[0]
        if first in ("static_assert", "asm", "template") or decl[:2] == ["extern", "template"]:
            return
        if MACRO_CALL.fullmatch(first) and decl[1:2] == ["("]:
            return  # a macro's use: TEST(...), INSTANTIATE_TEST_SUITE_P(...)
        if first == "namespace" and decl[2:3] == ["="]:
            self.add(decl[1], "namespace alias", True, ("namespace",) + tuple(decl[3:]))
            return
        if first == "using":
            if decl[1:2] == ["namespace"]:
                return
            if decl[2:3] == ["="]:
                self.aliases[(self.namespace[-1:], decl[1])] = ("alias",) + tuple(decl[3:])
                self.add(decl[1], "alias", True, ("alias",) + tuple(decl[3:]))
            elif decl[-2:-1] == ["::"]:
                # Resolved to what it names when a header's alias, else the same entity taken from
                # the same namespace, however that is spelled.
                source = tuple(decl[-3:-2])
                kind = "using-declaration" if decl[-1][0].islower() else "type by using-declaration"
                self.add(decl[-1], kind, True, self.header_aliases.get((source, decl[-1]), ("using", source, decl[-1])))
            return
        if first == "typedef":
            after = decl[decl.index("{") + 2:] if "{" in decl else decl[1:]
            for name, _ in declarators(after)[-1:]:
                self.add(name, "alias", True, tuple(decl))
            return
        if first in CLASS_KEYS:
            if "{" in decl:  # `struct Name {...} variable;`, the body seen already
                for name, _ in declarators(decl[decl.index("{") + 2:]):
                    self.add(name, "variable", True)
                return
            rest = decl[1:]
            while rest[:1] and rest[0] in ("class", "struct"):
                rest = rest[1:]
            if len(rest) == 1 and is_identifier(rest[0]):
                # A forward declaration: the type may be another source's.
                self.add(rest[0], "type", in_anonymous)
                return
            decl = rest
        words = set(decl)
        for name, at in declarators(decl):
            function = decl[at + 1:at + 2] == ["("] and (body or takes_parameters(decl, at + 1))
            if function:
                self.add(name, "function", in_anonymous or "static" in words)
            else:
                # A variable defined in a source is that source's alone unless declared extern.
                self.add(name, "variable", in_anonymous or "extern" not in words)

    def inner_declarations(self):
        """Names this source declares anywhere as a variable, parameter, alias or type, the way a
        declaration reads (a type, then the name, then one of = ; { ( , ) : [), with the tokens of
        its alias when it is one."""
        toks = self.toks
        names = {}
        for k in range(1, len(toks) - 1):
            name, before, after = toks[k], toks[k - 1], toks[k + 1]
            if not is_identifier(name) or after not in ("=", ";", "{", "(", ",", ")", ":", "["):
                continue
            if before in ("using", "namespace") and after == "=":
                end = k
                while end < len(toks) and toks[end] != ";":
                    end += 1
                kind = "alias" if before == "using" else "namespace"
                names.setdefault(name, set()).add((kind,) + tuple(toks[k + 2:end]))
                continue
            if before in ("*", "&", "&&"):
                before = toks[k - 2] if k >= 2 else ""
                if before in ("*", "&", "&&"):
                    before = toks[k - 3] if k >= 3 else ""
            if before == ">" or (is_identifier(before) and before not in EXPRESSION_WORDS):
                names.setdefault(name, set()).add(None)
        return names


def read_header_aliases(root):
    """What each alias of the tree's headers names, so that a using-declaration of one compares
    with an alias of the same thing."""
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith((".", "build"))]
        for name in files:
            if name.endswith(".h"):
                Source.header_aliases.update(Source(os.path.join(folder, name)).aliases)


def encloses(outer, inner):
    """Whether code in namespace `inner` sees the names of namespace `outer`."""
    return inner[:len(outer)] == outer


def check(targets):
    read_header_aliases(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    problems = []
    for target, paths in targets:
        sources = [Source(p) for p in paths]
        owners_by_key = defaultdict(list)
        for source in sources:
            for key, (kind, signature) in source.local.items():
                owners_by_key[key].append((source, kind, signature))
            for macro in source.macros:
                for other in sources:
                    if other is not source and macro in other.toks:
                        problems.append(f"{target}: macro '{macro}' of {source.path} is a word of {other.path}")
        for (namespace, name), owners in sorted(owners_by_key.items()):
            for k, (source, kind, signature) in enumerate(owners):
                for other, other_kind, other_signature in owners[k + 1:]:
                    if signature is None or signature != other_signature:
                        problems.append(f"{target}: '{name}' is file-local in {source.path} ({kind})"
                                        f" and in {other.path} ({other_kind})")
                for other in sources:
                    if other is source:
                        continue
                    # A library-wide name of an enclosing namespace, hidden or overloaded in the
                    # sources after this one.
                    declared = [other.declared[(outer, name)] for outer in
                                (namespace[:n] for n in range(len(namespace) + 1)) if (outer, name) in other.declared]
                    if declared and kind not in USING_KINDS:
                        problems.append(f"{target}: '{name}', file-local in {source.path} ({kind}), is declared"
                                        f" at namespace scope in {other.path} ({declared[0]})")
                        continue
                    if (namespace, name) in other.local or kind not in SHADOWED_KINDS or not any(
                            encloses(namespace, inner) for inner in other.opened):
                        continue
                    inner = other.inner_names.get(name, set())
                    if None in inner or inner - {signature}:
                        problems.append(f"{target}: '{name}', file-local in {source.path} ({kind}), is declared"
                                        f" inside {other.path}")
    return problems


def parse_arguments(argv):
    targets = []
    for arg in argv:
        if arg == "--target":
            targets.append([None, []])
        elif not targets:
            raise SystemExit(__doc__)
        elif targets[-1][0] is None:
            targets[-1][0] = arg
        elif arg.endswith(".cpp"):
            targets[-1][1].append(arg)
    return targets


def main():
    targets = parse_arguments(sys.argv[1:])
    if not targets:
        raise SystemExit(__doc__)
    problems = check(targets)
    for problem in problems:
        print(problem)
    sources = sum(len(paths) for _, paths in targets)
    if problems:
        print(f"check-file-local-names: {len(problems)} times a file-local name meets another source of its"
              " unity target; give it a name of its own, or share one from a header", file=sys.stderr)
        return 1
    print(f"check-file-local-names: {len(targets)} unity targets, {sources} sources, every file-local name its own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
