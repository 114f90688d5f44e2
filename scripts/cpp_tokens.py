"""How the tree's source checks read C++: tokens without comments, and the shapes of declarations.

Used by check-file-local-names.py and check-banned-calls.py; it reads text, never meaning.
"""
import re

IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
NUMBER = re.compile(r"\.?\d(?:[eEpP][+-]|[\w.']+)*")
PUNCTUATORS = ("::", "->", "...", "<<=", ">>=", "&&", "||", "==", "!=", "<=", ">=", "+=", "-=",
               "*=", "/=", "%=", "&=", "|=", "^=", "++", "--", "<<")
RAW_STRING = re.compile(r'(?:u8|[uUL])?R"([^(\s]*)\(')
LITERALS = ((re.compile(r'(?:u8|[uUL])?"(?:[^"\\\n]|\\.)*"'), '""'),
            (re.compile(r"(?:u8|[uUL])?'(?:[^'\\\n]|\\.)*'"), "''"))
DIRECTIVE = re.compile(r"#\s*(define|undef)\s+([A-Za-z_]\w*)")
# Words that qualify a declaration without naming anything.
SPECIFIERS = {"static", "inline", "constexpr", "constinit", "consteval", "const", "volatile", "extern",
              "thread_local", "mutable", "typename", "unsigned", "signed", "virtual", "explicit",
              "friend", "register", "final", "override", "noexcept"}
CLASS_KEYS = {"class", "struct", "union", "enum"}
# Words after which an identifier is an expression, never a declared name.
EXPRESSION_WORDS = {"return", "case", "goto", "throw", "else", "do", "co_return", "co_yield", "co_await",
                    "new", "delete", "sizeof", "typeid", "not", "and", "or", "decltype", "alignof",
                    "noexcept", "using", "namespace", "operator", "public", "private", "protected"}


class Scan:
    """A source's tokens and the line each starts on, and the macros it leaves defined.

    Literals are reduced to '""' and "''" unless kept; a directive is passed over, but with
    macro_bodies a #define is read as tokens from its name, ended by a ';' of its own."""

    def __init__(self, text, literals=False, macro_bodies=False):
        self.toks = []
        self.lines = []
        self.macros = set()
        i, n = 0, len(text)
        line = 1
        line_start = True
        macro_end = None  # where the #define read as tokens ends

        def add(token):
            self.toks.append(token)
            self.lines.append(line)

        while i < n:
            c = text[i]
            if c == "\n":
                if macro_end is not None and i >= macro_end:
                    add(";")
                    macro_end = None
                line_start = True
                line += 1
                i += 1
                continue
            if c in " \t\r\f\v":
                i += 1
                continue
            if line_start and c == "#":
                end = i
                while True:
                    end = text.find("\n", end)
                    if end < 0 or text[end - 1] != "\\":
                        break
                    end += 1
                directive = DIRECTIVE.match(text, i)
                if directive:
                    (self.macros.add if directive.group(1) == "define" else self.macros.discard)(directive.group(2))
                if macro_bodies and directive and directive.group(1) == "define":
                    macro_end = n if end < 0 else end
                    i = directive.start(2)
                    line_start = False
                    continue
                end = n if end < 0 else end
                line += text.count("\n", i, end)
                i = end
                continue
            line_start = False
            if text.startswith("//", i):
                end = text.find("\n", i)
                i = n if end < 0 else end
                continue
            if text.startswith("/*", i):
                end = text.find("*/", i + 2)
                end = n if end < 0 else end + 2
                line += text.count("\n", i, end)
                i = end
                continue
            raw = RAW_STRING.match(text, i)
            if raw:
                end = text.find(")" + raw.group(1) + '"', raw.end())
                end = n if end < 0 else end + len(raw.group(1)) + 2
                add(text[i:end] if literals else '""')
                line += text.count("\n", i, end)
                i = end
                continue
            for pattern, token in LITERALS:
                match = pattern.match(text, i)
                if match:
                    add(match.group() if literals else token)
                    i = match.end()
                    break
            else:
                match = IDENTIFIER.match(text, i) or NUMBER.match(text, i)
                if match:
                    add(match.group())
                    i = match.end()
                    continue
                punctuator = next((p for p in PUNCTUATORS if text.startswith(p, i)), c)
                add(punctuator)
                i += len(punctuator)
        if macro_end is not None:
            add(";")


def tokens(text):
    """The source's tokens, literals reduced to '""' and "''", and the macros it leaves defined."""
    scan = Scan(text)
    return scan.toks, scan.macros


def is_identifier(token):
    return IDENTIFIER.fullmatch(token) is not None


def skip_balanced(toks, i):
    """The index after the bracket that closes the one at i."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = [pairs[toks[i]]]
    i += 1
    while stack and i < len(toks):
        if toks[i] in pairs:
            stack.append(pairs[toks[i]])
        elif toks[i] == stack[-1]:
            stack.pop()
        i += 1
    return i


def skip_angles(toks, i):
    """The index after the '>' that closes the '<' at i (brackets inside skipped); a stray '<' ends
    at the declaration's end."""
    depth = 0
    while i < len(toks):
        t = toks[i]
        if t in ("(", "[", "{"):
            i = skip_balanced(toks, i)
            continue
        if t in (";", "}"):
            return i
        depth += {"<": 1, ">": -1, ">>": -2}.get(t, 0)
        i += 1
        if depth <= 0:
            return i
    return i


def strip_prefix(decl):
    """The declaration without its template heads and attributes."""
    i = 0
    while i < len(decl):
        if decl[i] == "template" and i + 1 < len(decl) and decl[i + 1] == "<":
            i = skip_angles(decl, i + 1)
        elif decl[i] == "[" and i + 1 < len(decl) and decl[i + 1] == "[":
            i = skip_balanced(decl, i)
        elif decl[i] in ("alignas", "__attribute__") and i + 1 < len(decl) and decl[i + 1] == "(":
            i = skip_balanced(decl, i + 1)
        else:
            break
    return decl[i:]


def declarators(decl):
    """(name, index) of what a simple declaration declares: the identifier before each declarator's
    '(', '=', '{', '[', ':', ',' or end. Qualified names (members, other namespaces' entities),
    destructors and operators declare nothing new here."""
    found = []
    i, n = 0, len(decl)
    last = None
    while i < n:
        t = decl[i]
        if t == "<" and last is not None:
            i = skip_angles(decl, i)
            continue
        if t == "(" and last is None and i + 1 < n and decl[i + 1] in ("*", "&"):
            # A pointer to function: its name is inside the first parentheses.
            inner = [(x, i + 2 + k) for k, x in enumerate(decl[i + 2:skip_balanced(decl, i) - 1]) if is_identifier(x)]
            return found + inner[-1:]
        ends = t in ("(", "=", "{", "[", ",", ":")
        if ends or i == n - 1:
            candidate = last
            if not ends and is_identifier(t) and t not in SPECIFIERS:
                candidate = (t, i)
            if candidate is not None:
                name, at = candidate
                member = at > 0 and decl[at - 1] in ("::", "~")
                if not member and name != "operator":
                    found.append(candidate)
            while i < n and decl[i] != ",":
                i = skip_balanced(decl, i) if decl[i] in ("(", "[", "{") else i + 1
            i += 1
            last = None
            continue
        if is_identifier(t) and t not in SPECIFIERS:
            last = (t, i)
        i += 1
    return found


def is_function_head(head):
    """Whether a namespace-scope declaration followed by '{' opens a function's body."""
    depth = 0
    parameters = False
    for j, t in enumerate(head):
        if t == "=" and depth == 0 and not (j > 0 and head[j - 1] == "operator"):
            return False
        if t == "(":
            parameters = parameters or depth == 0
            depth += 1
        elif t == ")":
            depth -= 1
    return parameters
