"""What the tree's source checks read and how they answer: the programs' own sources (tests, the
simulator and the tools may do as they need), and the problems found, one a line.

Used by check-banned-calls.py and check-include-rules.py.
"""
import os
import sys

PRODUCT_FOLDERS = ("apps", "controls", "foundation", "fwupdate", "interface", "loaders", "platform",
                   "programmer", "utilities")


def product_sources(root):
    """Each source of the programs, relative to root with '/', in a stable order."""
    for folder in PRODUCT_FOLDERS:
        for directory, subfolders, files in os.walk(os.path.join(root, folder)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def report(problems, failed, passed):
    """Prints each problem and the summary (failed on stderr): the exit status."""
    for problem in problems:
        print(problem)
    if problems:
        print(failed, file=sys.stderr)
        return 1
    print(passed)
    return 0
