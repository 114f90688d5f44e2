#!/usr/bin/env python3
"""Fails on an include of a gated header in the programs' sources outside the places allowed.

A gated header gives what only its module may do: end or signal a process, run another program,
open a file with flags, make a raw system call, wait on descriptors or on a timed condition,
write a file through the display library, reach the display library's application object, or
erase and write a part or an interface (the permit's private headers). Each is a line
`gate <header> <what it gives>` of scripts/include-rules.txt; each place that may include it is
a line `<header> <file, or folder/> <why>`. A line that allows a place which no longer includes
the header fails too. What a gated header of ours alone declares is named only where the header may
be included, so a prototype written by hand is refused as the include is; a class a header
befriends (the maker of a key) is defined once (scripts/private_names.py). What the standard headers
bring to every source anyway is poisoned in the programs outside platform/
(platform/withheld_calls.h), so the compiler refuses it.

A folder may also be a room on a floor, `room <folder/> <floor> <what it holds>`: a source in a
room includes no header of a room on a higher floor (the engine below the script, the script below
the windows, the windows below the start-up), and the failure names the rule's line.

    check-include-rules.py [--root DIR] [--rules FILE]
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from private_names import friend_problems, name_problems  # noqa: E402
from product_sources import product_sources, report  # noqa: E402

RULES = os.path.join("scripts", "include-rules.txt")
INCLUDE = re.compile(r'^\s*#\s*include\s*(<[^>]+>|"[^"]+")')
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)


class Room:
    def __init__(self, folder, floor, holds, line):
        self.folder, self.floor, self.holds, self.line = folder, floor, holds, line


def read_room(fields, number, rooms):
    """The room a `room` line declares; None when the line is not one."""
    if len(fields) != 4 or not fields[1].endswith("/") or not fields[2].isdigit() or fields[1] in rooms:
        return None
    return Room(fields[1], int(fields[2]), fields[3].strip(), number)


def read_rules(path, rooms=None):
    """({header: what it gives}, {(header, place): line number}, the lines that are not a rule);
    the `room` lines go into rooms, {folder: Room}, when given."""
    gates, places, malformed = {}, {}, []
    rooms = {} if rooms is None else rooms
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fields = line.split(None, 2)
            if not fields or fields[0].startswith("#"):
                continue
            if fields[0] == "room":
                room = read_room(line.split(None, 3), number, rooms)
                if room is not None:
                    rooms[room.folder] = room
                    continue
                malformed.append(f"{path}:{number}: '{line.strip()}' is no room of its own: `room <folder/> <floor> <what it holds>`")
            elif fields[0] == "gate" and len(fields) == 3 and fields[1] not in gates:
                gates[fields[1]] = fields[2].strip()
            elif fields[0] != "gate" and len(fields) == 3 and (fields[0], fields[1]) not in places:
                places[(fields[0], fields[1])] = number
            else:
                malformed.append(f"{path}:{number}: '{line.strip()}' is no rule of its own: `gate <header> <what>`"
                                 " or `<header> <file or folder/> <why>`")
    for header, place in places:
        if header not in gates:
            number = places[(header, place)]
            malformed.append(f"{path}:{number}: {header} is allowed in {place} but gated nowhere: add `gate {header}`")
    return gates, places, malformed


def includes_in(text):
    """(line, header as written) of each #include outside block comments."""
    text = BLOCK_COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


def allowing_place(path, header, places):
    """The place of the rules that lets path include header: the file itself or a folder above it."""
    if (header, path) in places:
        return path
    parts = path.split("/")[:-1]
    for depth in range(len(parts), 0, -1):
        folder = "/".join(parts[:depth]) + "/"
        if (header, folder) in places:
            return folder
    return None


def room_of(path, rooms):
    """The room whose folder holds path, the innermost; None outside every room."""
    held = [room for folder, room in rooms.items() if path.startswith(folder)]
    return max(held, key=lambda room: len(room.folder), default=None)


def room_problem(path, line, header, rooms, shown):
    """The rule an include of header from path breaks: a room above the source's own; None when it keeps them."""
    source = room_of(path, rooms)
    target = room_of(header[1:-1], rooms) if header.startswith('"') else None
    if source is None or target is None or target.floor <= source.floor:
        return None
    return (f"{path}:{line}: includes {header}, of the room {target.folder} (floor {target.floor}) above its own:"
            f" the room {source.folder} (floor {source.floor}) includes nothing of the rooms above it"
            f" ({shown}:{source.line}); declare an interface in {source.folder} that the room above implements"
            " and registers, or move the piece where it belongs")


def support_sources(root):
    """The tests' own sources beside the programs', where the tests' keys live."""
    folder = os.path.join(root, "tests", "support")
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    return [f"tests/support/{name}" for name in names if name.endswith((".cpp", ".h"))]


def check(root, rules_path):
    """(the problems, how many sources were read, how many headers are gated)."""
    rooms = {}
    gates, places, problems = read_rules(rules_path, rooms)
    shown = os.path.relpath(rules_path, root)
    used = set()
    sources = list(product_sources(root))
    for path in sources:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, header in includes_in(text):
            problem = room_problem(path, line, header, rooms, shown)
            if problem is not None:
                problems.append(problem)
            if header not in gates:
                continue
            place = allowing_place(path, header, places)
            if place is not None:
                used.add((header, place))
                continue
            problems.append(f"{path}:{line}: includes {header}, which gives {gates[header]}: it is its module's"
                            f" alone; or, where this file must, add to {shown} the line\n"
                            f"    {header} {path} <why, a short phrase>")
    problems += name_problems(root, sources, gates, lambda path, header: allowing_place(path, header, places), shown)
    problems += friend_problems(root, sources, support_sources(root))
    for key, number in sorted(places.items(), key=lambda item: item[1]):
        if key[0] in gates and key not in used:
            problems.append(f"{shown}:{number}: {key[0]} is allowed in {key[1]}, which includes it nowhere now:"
                            " remove the line")
    return problems, len(sources), len(gates)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--rules")
    args = parser.parse_args()
    problems, sources, gated = check(args.root, args.rules or os.path.join(args.root, RULES))
    return report(problems, f"check-include-rules: {len(problems)} includes outside the places and rooms allowed",
                  f"check-include-rules: {sources} sources, {gated} headers gated, each included only where allowed")


if __name__ == "__main__":
    sys.exit(main())
