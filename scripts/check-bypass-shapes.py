#!/usr/bin/env python3
"""Puts back, on a scratch copy of the programs' sources, each known way around the gate, the
permit and the file opener, one at a time, and fails unless the compiler, the link or the stages
"include rules" and "banned calls" refuse each. Prints a table: the shape, where it was put, what
refused it and the first line of what that said.

    check-bypass-shapes.py --build DIR [--jobs N] [--only TEXT]

DIR is a configured build (its compile_commands.json gives each library's flags; its libraries,
once built, what a new reference may link to). Each shape is compiled alone with its library's
flags, not in its unity batch. Nothing is written outside a temporary folder.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from collections import namedtuple

sys.dont_write_bytecode = True  # nothing written beside the sources
ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bypass_shapes import SHAPES  # noqa: E402
from product_sources import PRODUCT_FOLDERS  # noqa: E402

Outcome = namedtuple("Outcome", "shape refusals")


def unity_sources(path):
    """The sources a CMake unity file includes."""
    with open(path, encoding="utf-8") as f:
        return [line.split('"')[1] for line in f if line.startswith("#include \"")]


def compile_commands(build):
    """{source file: its compile command's words}, unity batches resolved to their sources."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    commands = {}
    for entry in entries:
        words = shlex.split(entry["command"])
        sources = unity_sources(entry["file"]) if "/Unity/unity_" in entry["file"] else [entry["file"]]
        for source in sources:
            commands[os.path.relpath(source, ROOT)] = (entry["directory"], words, entry["file"])
    return commands


def command_for(commands, path):
    """The command of path, or of a source beside it for a new file."""
    if path in commands:
        return commands[path]
    folder = os.path.dirname(path)
    for source in sorted(commands):
        if os.path.dirname(source) == folder:
            return commands[source]
    raise SystemExit(f"check-bypass-shapes: no library compiles the sources of {folder}/")


def defined_symbols(build):
    """The demangled names the build's libraries define."""
    archives = []
    for directory, _, files in os.walk(build):
        archives += [os.path.join(directory, name) for name in files if name.endswith(".a")]
    listed = subprocess.run(["nm", "-C", "--defined-only", *archives], capture_output=True, text=True).stdout
    return {line.split(" ", 2)[2] for line in listed.splitlines() if line.count(" ") >= 2}


def scratch_copy(into):
    for folder in (*PRODUCT_FOLDERS, "scripts", "tests/support"):
        shutil.copytree(os.path.join(ROOT, folder), os.path.join(into, folder),
                        ignore=shutil.ignore_patterns("__pycache__"))
    return into


def first_line_of(text, wanted):
    for line in text.splitlines():
        if wanted in line:
            return line.strip()
    return text.strip().splitlines()[0] if text.strip() else ""


def build_refusal(scratch, commands, shape, defined):
    """What the compiler or the link says of the changed file, or None."""
    directory, words, unity_file = command_for(commands, shape.file)
    source = os.path.join(scratch, shape.file)
    words = [w for w in words if w != "ccache"]
    rebuilt, skip = [], False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT"):
            skip = True
            continue
        if word == "-MD" or word in (unity_file, os.path.join(ROOT, shape.file)) or word == "-c":
            continue
        rebuilt.append(word.replace(ROOT, scratch))
    obj = source + ".o"
    compiled = subprocess.run([*rebuilt, "-c", source, "-o", obj], cwd=directory, capture_output=True, text=True)
    if compiled.returncode != 0:
        return "compiler", first_line_of(compiled.stderr, "error")
    undefined = subprocess.run(["nm", "-C", "--undefined-only", obj], capture_output=True, text=True).stdout
    os.remove(obj)
    for line in undefined.splitlines():
        name = line.split("U ", 1)[-1].strip()
        if name.startswith("vx::") and name not in defined:
            return "link", f"undefined reference to `{name}'"
    return None


def stage_refusal(scratch, script):
    run = subprocess.run([sys.executable, "-B", os.path.join(ROOT, "scripts", script), "--root", scratch],
                         capture_output=True, text=True)
    return first_line_of(run.stdout, ":") if run.returncode != 0 else None


def put_back(scratch, shape):
    """Writes the shape into the scratch copy; returns how to take it out again."""
    path = os.path.join(scratch, shape.file)
    if shape.anchor is None and not os.path.exists(path):
        with open(path, "w", encoding="utf-8") as f:
            f.write(shape.text)
        return lambda: os.remove(path)
    with open(path, encoding="utf-8") as f:
        original = f.read()
    if shape.anchor is None:
        changed = shape.includes + original + shape.text
    else:
        if shape.anchor not in original:
            raise SystemExit(f"check-bypass-shapes: {shape.file} no longer has `{shape.anchor}` for {shape.name}")
        changed = shape.includes + original.replace(shape.anchor, shape.anchor + shape.text, 1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(changed)

    def restore():
        with open(path, "w", encoding="utf-8") as f:
            f.write(original)
    return restore


def try_shapes(shapes, commands, defined):
    """Each shape's refusals, in one scratch copy of its own."""
    outcomes = []
    with tempfile.TemporaryDirectory(prefix="bypass-shapes-") as scratch:
        scratch_copy(scratch)
        for shape in shapes:
            restore = put_back(scratch, shape)
            refusals = []
            built = build_refusal(scratch, commands, shape, defined)
            if built:
                refusals.append(built)
            for stage, script in (("include rules", "check-include-rules.py"),
                                  ("banned calls", "check-banned-calls.py")):
                said = stage_refusal(scratch, script)
                if said:
                    refusals.append((stage, said))
            refusals = [(by, said.replace(scratch + "/", "")) for by, said in refusals]
            restore()
            outcomes.append(Outcome(shape, refusals))
    return outcomes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--only", help="the shapes whose name holds this text")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    commands = compile_commands(build)
    defined = defined_symbols(build)
    shapes = [s for s in SHAPES if args.only is None or args.only in s.name]
    shares = [shapes[i::args.jobs] for i in range(args.jobs)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        outcomes = [o for share in pool.map(lambda s: try_shapes(s, commands, defined), shares) for o in share]
    outcomes.sort(key=lambda o: SHAPES.index(o.shape))
    passed = 0
    print("| shape | where | refused by | what it said |")
    print("|---|---|---|---|")
    for outcome in outcomes:
        if not outcome.refusals:
            passed += 1
        by = ", ".join(stage for stage, _ in outcome.refusals) or "NOTHING"
        said = outcome.refusals[0][1].replace("|", "\\|") if outcome.refusals else ""
        print(f"| {outcome.shape.name} | {outcome.shape.file} | {by} | {said} |")
    if passed:
        print(f"check-bypass-shapes: {passed} of {len(outcomes)} shapes built and passed both stages", file=sys.stderr)
        return 1
    print(f"check-bypass-shapes: each of {len(outcomes)} shapes refused")
    return 0


if __name__ == "__main__":
    sys.exit(main())
