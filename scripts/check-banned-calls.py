#!/usr/bin/env python3
"""Fails on a call in the programs' sources that bypasses the one way the tree has for it:
  - ending the process (exit, _exit, _Exit, quick_exit, abort, std::terminate, ws::terminate, the
    display library's exit or quit, raise, a kill, sigqueue or pthread_kill of itself...): every
    ending goes through exit_application or terminate_program, the gate;
  - opening a file for writing, renaming or removing one the raw way (std::ofstream, a std::fstream
    or fopen for output, any open/openat, creat, rename, link, unlink, remove, mkstemp, truncate...): a
    file is written through platform::FileReplacement;
  - changing signal handling (signal, sigaction, sigprocmask, pthread_sigmask, sigwait, signalfd,
    sigsuspend): the run's signals are install_run_signals';
  - erasing or programming the target, running a routine, or rewriting an interface's firmware
    (call_erase_routine, call_program_routine, call_user_routine, launch_flash_command,
    flash_mass_erase, flash_unsecure; the update engine's sap_erase_block, sap_write_memory,
    sap_update_logic, osbdm_bootloader_erase_flash_block, osbdm_bootloader_program_flash_block):
    only a command's own step or an update's hold, with the permit may_step_start() gives.
A call that must be made is a line of scripts/banned-calls-allowed.txt: the file, the call as
written with its arguments (spaces left out), and why; one line allows one call, so a second call
beside it, or the same call with other arguments, fails. A declaration of such a function at
namespace scope is written as its bare name (its home). A line that allows a call the file no
longer makes fails too. Which headers a file may include at all is scripts/check-include-rules.py's.

    check-banned-calls.py [--root DIR] [--allowed FILE]

It reads tokens, not meaning: comments, strings and members (`.remove(`, `->open(`, a class's own
`truncate`) are not calls, and a name qualified by another namespace than std (and its
filesystem), ws for terminate, or the display library's application classes for exit and quit, is
another function.
"""
import argparse
import os
import sys
from collections import namedtuple

sys.dont_write_bytecode = True  # nothing written beside the sources
from cpp_tokens import (EXPRESSION_WORDS, Scan, declarators, is_function_head, is_identifier,  # noqa: E402
                        skip_angles, skip_balanced, strip_prefix)
from product_sources import product_sources, report  # noqa: E402

ALLOWED = os.path.join("scripts", "banned-calls-allowed.txt")

Family = namedtuple("Family", "does fix")
ENDING = Family("ends the process",
                "end through exit_application() or terminate_program() (foundation/run_control.h), the one gate")
FILE = Family("writes, renames or removes a file the raw way",
              "write through platform::FileReplacement (platform/atomic_file.h), whole or not at all")
SIGNALS = Family("changes the process's signal handling",
                 "leave the signals to install_run_signals (foundation/run_control.h)")
TARGET = Family("erases or programs the target or an interface, or runs a routine",
                "reach it through its command's step or an update's hold, with the permit may_step_start() gives")

# How a banned function may be spelled: "" unqualified, "::" global, else its namespace (vx:: left out).
C_LIBRARY = {"", "::", "std"}
POSIX = {"", "::"}
FILESYSTEM = {"std::filesystem", "filesystem", "fs"}
# The display library ends the process from its application object.
DISPLAY_APPLICATION = {"QCoreApplication", "QGuiApplication", "QApplication"}
ANY = None

STREAM_OUTPUT_MODES = {"out", "app", "trunc"}


def always(arguments):
    return True


def writing_fopen(arguments):
    """Unless its mode is a literal that only reads."""
    if len(arguments) < 2 or len(arguments[1]) != 1 or not is_literal(arguments[1][0]):
        return True
    mode = literal_text(arguments[1][0])
    return "r" not in mode or any(c in mode for c in "wa+")


def kills_itself(arguments):
    """Its own process (getpid), its group (0, getpgrp) or every process it may (-1)."""
    target = arguments[0] if arguments else []
    return target in (["0"], ["-", "1"]) or any(t in ("getpid", "getpgrp") for t in target)


def opens_a_file(arguments):
    """POSIX open takes a name and flags at least: a call with fewer is another function."""
    return len(arguments) >= 2


def removes_file(arguments):
    """<cstdio>'s remove takes a name; the algorithm takes three iterators."""
    return len(arguments) != 3


def opens_for_output(arguments):
    """A std::fstream reads and writes unless opened `in` alone."""
    words = {t for argument in arguments for t in argument}
    return "in" not in words or bool(words & STREAM_OUTPUT_MODES)


Rule = namedtuple("Rule", "family spellings banned")
RULES = {
    "exit": Rule(ENDING, C_LIBRARY | DISPLAY_APPLICATION, always),
    "quit": Rule(ENDING, DISPLAY_APPLICATION, always),
    "_exit": Rule(ENDING, POSIX, always),
    "_Exit": Rule(ENDING, C_LIBRARY, always),
    "quick_exit": Rule(ENDING, C_LIBRARY, always),
    "abort": Rule(ENDING, C_LIBRARY, always),
    "terminate": Rule(ENDING, C_LIBRARY | {"ws"}, always),
    "raise": Rule(ENDING, C_LIBRARY, always),
    "kill": Rule(ENDING, POSIX, kills_itself),
    "killpg": Rule(ENDING, POSIX, kills_itself),
    "sigqueue": Rule(ENDING, POSIX, kills_itself),
    "pthread_kill": Rule(ENDING, POSIX, always),
    "tgkill": Rule(ENDING, POSIX, always),
    "fopen": Rule(FILE, C_LIBRARY, writing_fopen),
    # Its flags may be anywhere: each open is named in the allow-list.
    "open": Rule(FILE, POSIX, opens_a_file),
    "openat": Rule(FILE, POSIX, opens_a_file),
    "creat": Rule(FILE, POSIX, always),
    "rename": Rule(FILE, C_LIBRARY | FILESYSTEM, always),
    "renameat": Rule(FILE, POSIX, always),
    "renameat2": Rule(FILE, POSIX, always),
    "link": Rule(FILE, POSIX, always),
    "unlink": Rule(FILE, POSIX, always),
    "unlinkat": Rule(FILE, POSIX, always),
    "remove": Rule(FILE, C_LIBRARY, removes_file),
    "remove_all": Rule(FILE, {""} | FILESYSTEM, always),
    "mkstemp": Rule(FILE, POSIX, always),
    "truncate": Rule(FILE, POSIX, always),
    "ftruncate": Rule(FILE, POSIX, always),
    "signal": Rule(SIGNALS, C_LIBRARY, always),
    "sigaction": Rule(SIGNALS, POSIX, always),
    "sigprocmask": Rule(SIGNALS, POSIX, always),
    "pthread_sigmask": Rule(SIGNALS, POSIX, always),
    "sigwait": Rule(SIGNALS, POSIX, always),
    "signalfd": Rule(SIGNALS, POSIX, always),
    "sigsuspend": Rule(SIGNALS, POSIX, always),
    "call_erase_routine": Rule(TARGET, ANY, always),
    "call_program_routine": Rule(TARGET, ANY, always),
    "call_user_routine": Rule(TARGET, ANY, always),
    "launch_flash_command": Rule(TARGET, ANY, always),
    "flash_mass_erase": Rule(TARGET, ANY, always),
    "flash_unsecure": Rule(TARGET, ANY, always),
    "sap_erase_block": Rule(TARGET, ANY, always),
    "sap_write_memory": Rule(TARGET, ANY, always),
    "sap_update_logic": Rule(TARGET, ANY, always),
    "osbdm_bootloader_erase_flash_block": Rule(TARGET, ANY, always),
    "osbdm_bootloader_program_flash_block": Rule(TARGET, ANY, always),
}
# Types whose object opens a file: any object of them (not a reference, pointer or type argument).
STREAM_RULES = {
    "ofstream": Rule(FILE, {"", "std"}, always),
    "fstream": Rule(FILE, {"", "std"}, opens_for_output),
}
# std::filesystem's remove takes a name and an error code: two arguments are the file's.
FILESYSTEM_RULES = {"remove": Rule(FILE, FILESYSTEM, always)}

Finding = namedtuple("Finding", "path line place call written declares family text")


def call_text(written, arguments):
    """The call as the allow-list names it: written with its arguments, no spaces but between words."""
    def joined(tokens):
        text = ""
        for t in tokens:
            if text and (text[-1].isalnum() or text[-1] == "_") and (t[0].isalnum() or t[0] == "_"):
                text += "~"
            text += t
        return text.replace(" ", "~")
    return written + "(" + ",".join(joined(argument) for argument in arguments) + ")"


def is_literal(token):
    return token.endswith(('"', "'"))


def literal_text(token):
    return token[token.index(token[-1]) + 1:-1]


def arguments_at(toks, paren):
    """The top-level arguments of the parentheses opened at paren, each a list of tokens."""
    end = skip_balanced(toks, paren) - 1
    found, current = [], []
    i = paren + 1
    while i < end:
        if toks[i] in ("(", "[", "{"):
            after = skip_balanced(toks, i)
            current.extend(toks[i:after])
            i = after
            continue
        if toks[i] == ",":
            found.append(current)
            current = []
        else:
            current.append(toks[i])
        i += 1
    return found + [current] if current or found else found


def qualifier_at(toks, k):
    """(the namespace a name at k is spelled with, vx:: left out; the index before its spelling)."""
    names = []
    j = k
    global_scope = False
    while j >= 1 and toks[j - 1] == "::":
        if j >= 2 and is_identifier(toks[j - 2]) and toks[j - 2] not in EXPRESSION_WORDS:
            names.insert(0, toks[j - 2])
            j -= 2
        else:
            global_scope = True
            j -= 1
            break
    if names[:1] == ["vx"]:
        names = names[1:]
    qualifier = "::".join(names) or ("::" if global_scope else "")
    return qualifier, j - 1


def strip_access(head):
    """A class member's head without the access labels before it."""
    while len(head) >= 2 and head[0] in ("public", "private", "protected") and head[1] == ":":
        head = head[2:]
    return head


def function_name(core):
    """The name of the function whose head (template heads and attributes stripped) is core."""
    i = 0
    while i < len(core):
        t = core[i]
        if t == "operator":
            j = i + 3 if core[i + 1:i + 3] == ["(", ")"] else i + 1
            while j < len(core) and core[j] != "(":
                j += 1
            return qualified_name(core, i, "".join(core[i:j]))
        if t == "<" and i > 0 and is_identifier(core[i - 1]):
            i = skip_angles(core, i)
            continue
        if t == "(":
            return qualified_name(core, i - 1, core[i - 1]) if i > 0 else "-"
        i += 1
    return "-"


def qualified_name(core, at, name):
    if at > 0 and core[at - 1] == "~":
        name = "~" + name
        at -= 1
    while at >= 2 and core[at - 1] == "::" and is_identifier(core[at - 2]):
        name = core[at - 2] + "::" + name
        at -= 2
    return name


def opens_member_initializer(core):
    """`Name(...) : member_{` - the brace of a constructor's member initializer, not its body."""
    depth = 0
    for t in core:
        depth += {"(": 1, ")": -1}.get(t, 0)
        if t == ":" and depth == 0:
            return is_identifier(core[-1]) or core[-1] == ">"
    return False


def is_namespace_head(core):
    return core[:1] == ["namespace"] or core[:2] == ["inline", "namespace"] or (
        core[:1] == ["extern"] and len(core) > 1 and is_literal(core[1]))


def class_name(core):
    """The class a head `class Name [final] [: bases]` defines; None when it is no class's head (a
    variable of an elaborated type, `struct sigaction action {}`)."""
    if not core or core[0] not in ("class", "struct", "union"):
        return None
    if len(core) == 1:
        return ""
    if not is_identifier(core[1]) or (len(core) > 2 and core[2] not in ("final", ":", "<")):
        return None
    return core[1]


def places(toks):
    """For each token: the function its code lies in (class-qualified; a declaration's own name at
    namespace or class scope, "-" for none) and whether it lies in a function's body, a class or a
    namespace."""
    found = [None] * len(toks)
    classes = []  # per open body of a namespace (None) or a class (its name)

    def scope():
        return "class" if classes and classes[-1] is not None else "namespace"

    def named(name):
        return "::".join([c for c in classes if c] + [name]) if name != "-" else name

    def settle(start, end, name, where):
        found[start:end] = [(name, where)] * (end - start)

    def declared(head):
        names = declarators(strip_prefix(strip_access(head)))
        return named(names[0][0]) if names else "-"

    i = head = 0
    while i < len(toks):
        t = toks[i]
        if t == "}":
            settle(head, i + 1, declared(toks[head:i]), scope())
            if classes:
                classes.pop()
            i += 1
            head = i
        elif t == ";":
            settle(head, i + 1, declared(toks[head:i]), scope())
            i += 1
            head = i
        elif t == "{":
            core = strip_prefix(strip_access(toks[head:i]))
            cls = class_name(core)
            if is_namespace_head(core) or cls is not None:
                settle(head, i + 1, named(cls) if cls else "-", scope())
                classes.append(cls)
                i += 1
                head = i
            elif is_function_head(core) and not opens_member_initializer(core):
                name = named(function_name(core))
                end = skip_balanced(toks, i)
                settle(head, i, name, scope())
                settle(i, end, name, "function")
                i = head = end
            else:
                i = skip_balanced(toks, i)
        elif t in ("(", "["):
            i = skip_balanced(toks, i)
        else:
            i += 1
    settle(head, len(toks), declared(toks[head:]), scope())
    return found


def stream_opened(toks, k):
    """Whether the stream type named at k makes an object (which opens its file when named): not
    a reference, a pointer, a type argument or an alias's."""
    after = toks[k + 1] if k + 1 < len(toks) else ";"
    if after == ">":
        return k + 2 < len(toks) and toks[k + 2] in ("(", "{")
    return is_identifier(after) or after in ("(", "{")


def stream_arguments(toks, k):
    """The arguments a stream object named at k is made with: `T name(...)`, `T(...)`, `T name{...}`."""
    at = k + 2 if is_identifier(toks[k + 1]) else k + 1
    if at < len(toks) and toks[at] in ("(", "{"):
        return arguments_at(toks, at)
    return []


def findings_in(path, text):
    scan = Scan(text, literals=True, macro_bodies=True)
    toks = scan.toks
    where = places(toks)
    found = []
    for k, t in enumerate(toks):
        stream = STREAM_RULES.get(t)
        if t not in RULES and stream is None:
            continue
        qualifier, before = qualifier_at(toks, k)
        if before >= 0 and toks[before] in (".", "->", "~", "operator"):
            continue  # a member of an object, or a class's own
        written = (qualifier + "::" if qualifier and qualifier != "::" else qualifier) + t
        place, scope = where[k]
        if stream is not None:
            if qualifier in stream.spellings and stream_opened(toks, k) and \
                    stream.banned(stream_arguments(toks, k)):
                text = call_text(written, stream_arguments(toks, k))
                found.append(Finding(path, scan.lines[k], place, t, written, False, stream.family, text))
            continue
        if k + 1 >= len(toks) or toks[k + 1] != "(":
            continue
        rule = FILESYSTEM_RULES.get(t) if qualifier in FILESYSTEM and t in FILESYSTEM_RULES else RULES[t]
        if rule.spellings is not ANY and qualifier not in rule.spellings:
            continue
        previous = toks[before] if before >= 0 else ";"
        # A type before the name; '*' and '&' are one only where no expression can be.
        declares = previous == ">" or (is_identifier(previous) and previous not in EXPRESSION_WORDS)
        if declares and scope != "namespace":
            continue  # a class's member, or a local variable of that name
        declares = declares or (previous in ("*", "&", "&&") and scope == "namespace")
        arguments = arguments_at(toks, k + 1)
        if declares or rule.banned(arguments):
            text = t if declares else call_text(written, arguments)
            found.append(Finding(path, scan.lines[k], place, t, written, declares, rule.family, text))
    return found


def read_allowed(path):
    """{(file, call): [line number of each line allowing it once]}, and the lines that are not an entry."""
    allowed, malformed = {}, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fields = line.split(None, 2)
            if not fields or fields[0].startswith("#"):
                continue
            if len(fields) < 3:
                malformed.append(f"{path}:{number}: '{line.strip()}' is no entry of its own: a file, a call with"
                                 " its arguments and why (a short phrase)")
                continue
            allowed.setdefault(tuple(fields[:2]), []).append(number)
    return allowed, malformed


def check(root, allowed_path):
    """(the problems, how many sources were read, how many places are allowed)."""
    allowed, problems = read_allowed(allowed_path)
    shown = os.path.relpath(allowed_path, root)
    left = {key: list(numbers) for key, numbers in allowed.items()}
    sources = list(product_sources(root))
    for path in sources:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for finding in findings_in(path, text):
            key = (finding.path, finding.text)
            if left.get(key):
                left[key].pop(0)
                continue
            what = "declares" if finding.declares else "calls"
            problems.append(f"{finding.path}:{finding.line}: {finding.place} {what} {finding.written}, which"
                            f" {finding.family.does}: {finding.family.fix}; or, where this place must,"
                            f" add to {shown} the line\n    {' '.join(key)} <why, a short phrase>")
    for number, key in sorted((number, key) for key, numbers in left.items() for number in numbers):
        problems.append(f"{shown}:{number}: {' '.join(key)} is allowed, but {key[0]} makes no such call now"
                        " (or fewer of them): remove the line")
    return problems, len(sources), sum(len(numbers) for numbers in allowed.values())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--allowed")
    args = parser.parse_args()
    problems, sources, calls_allowed = check(args.root, args.allowed or os.path.join(args.root, ALLOWED))
    return report(problems, f"check-banned-calls: {len(problems)} banned calls not allowed; take the tree's way,"
                            " or allow the call with a reason",
                  f"check-banned-calls: {sources} sources, {calls_allowed} calls allowed, no other banned call")


if __name__ == "__main__":
    sys.exit(main())
