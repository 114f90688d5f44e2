#!/usr/bin/env python3
"""The waits the programs may make only through the waits module do not compile elsewhere.

Each shape is compiled as a source of the programs outside platform/ is (platform/withheld_calls.h
forced in): the compiler must refuse it and name the line. The waits module's own define lets the
clock's waits through. The compiler is VX_CXX (the build's), else c++.
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WITHHELD = os.path.join(ROOT, "platform", "withheld_calls.h")

# (what, the lines before the function, the function's body)
SHAPES = [
    ("the clock's sleep", '#include "platform/clock.h"', "vx::platform::clock().sleep_microseconds(1000);"),
    ("the clock's spin", '#include "platform/clock.h"', "auto& c = vx::platform::clock(); c.spin();"),
    ("a thread's sleep", "#include <chrono>", "std::this_thread::sleep_for(std::chrono::milliseconds(1));"),
    ("usleep", "", "usleep(1000);"),
    ("nanosleep", "", "timespec t{0, 1000}; nanosleep(&t, nullptr);"),
    ("select as a sleep", "", "timeval t{0, 1000}; select(0, nullptr, nullptr, nullptr, &t);"),
    ("pselect", "", "timespec t{0, 1000}; pselect(0, nullptr, nullptr, nullptr, &t, nullptr);"),
    ("a timed mutex", "#include <chrono>", "std::timed_mutex m; (void)m.try_lock_for(std::chrono::milliseconds(1));"),
    ("a semaphore's timed wait", "#include <chrono>",
     "std::counting_semaphore<1> s(0); (void)s.try_acquire_for(std::chrono::milliseconds(1));"),
    ("a yield loop", "", "for (int i = 0; i < 9; ++i) std::this_thread::yield();"),
    ("sched_yield", "", "sched_yield();"),
    ("a timed lock", "", "pthread_mutex_t m; timespec t{}; pthread_mutex_timedlock(&m, &t);"),
    ("a timed join", "", "timespec t{}; pthread_timedjoin_np(pthread_self(), nullptr, &t);"),
]


def compile_source(text, *defines):
    """(exit status, compiler output) of a syntax-only compile of text as a source of the programs."""
    compiler = os.environ.get("VX_CXX") or "c++"
    # Every refusal is reported, not the first few.
    no_limit = ["-ferror-limit=0"] if "clang" in os.path.basename(compiler) else ["-fmax-errors=0"]
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "shape.cpp")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        command = [compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", *no_limit, "-I", ROOT,
                   *[f"-D{define}" for define in defines], "-include", WITHHELD, source]
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr


def source_of(shapes):
    """The text of a source with each shape's body in a function of its own, and the line of each body."""
    heads = sorted({before for _, before, _ in shapes if before})
    lines = ["#include <string>", *heads]
    body_lines = []
    for number, (_, _, body) in enumerate(shapes):
        lines.append(f"void waits_here_{number}() {{")
        lines.append(f"  {body}")
        body_lines.append(len(lines))
        lines.append("}")
    return "\n".join(lines) + "\n", body_lines


class WithheldWaits(unittest.TestCase):
    def test_each_wait_outside_the_waits_module_does_not_compile_and_is_named_at_its_line(self):
        text, body_lines = source_of(SHAPES)
        status, output = compile_source(text)
        self.assertNotEqual(status, 0)
        # The clock's header itself is refused where it is included.
        self.assertRegex(output, r"In file included from .*shape\.cpp:\d+:\n.*platform/clock\.h:\d+:\d+: error")
        for (what, _, _), line in zip(SHAPES, body_lines):
            with self.subTest(what):
                self.assertRegex(output, rf"shape\.cpp:{line}:\d+: error: attempt to use (a )?poisoned")

    def test_the_waits_module_reaches_the_clocks_waits(self):
        text, _ = source_of(SHAPES[:2])
        status, output = compile_source(text, "VX_WAITS_MODULE")
        self.assertEqual(status, 0, output)

    def test_time_is_read_without_the_clocks_waits(self):
        text, _ = source_of([("a reading", '#include "platform/clock_readings.h"',
                              "(void)vx::platform::monotonic_microseconds();")])
        status, output = compile_source(text)
        self.assertEqual(status, 0, output)


if __name__ == "__main__":
    unittest.main()
