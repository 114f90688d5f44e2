#!/usr/bin/env python3
"""scripts/check-banned-calls.py over small sources in a temporary tree of its own."""
import importlib.util
import os
import subprocess
import sys
import textwrap
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_tree import SourceTree  # noqa: E402

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
CHECKER = os.path.join(SCRIPTS, "check-banned-calls.py")
sys.path.insert(0, SCRIPTS)
spec = importlib.util.spec_from_file_location("check_banned_calls", CHECKER)
checker = importlib.util.module_from_spec(spec)
spec.loader.exec_module(checker)


def calls_in(body):
    """(call, place) of each banned call the checker finds in `body`, inside a function `step`."""
    source = "#include <cstdio>\nnamespace vx {\nvoid step(int fd, const char* name) {\n" + body + "\n}\n}\n"
    return [(f.call, f.place) for f in checker.findings_in("programmer/step.cpp", source)]


# Each a bypass the check must find, as it would stand in a function of a product file.
BANNED = [
    ("exit(1);", "exit"),
    ("if (fd < 0) std::exit(2);", "exit"),
    ("::_exit(3);", "_exit"),
    ("std::abort();", "abort"),
    ("std::quick_exit(1);", "quick_exit"),
    ("_Exit(1);", "_Exit"),
    ("QCoreApplication::exit(1);", "exit"),
    ("QGuiApplication::quit();", "quit"),
    ("killpg(getpgrp(), SIGTERM);", "killpg"),
    ("sigqueue(getpid(), SIGUSR1, value);", "sigqueue"),
    ("pthread_kill(pthread_self(), SIGQUIT);", "pthread_kill"),
    ("tgkill(getpid(), gettid(), SIGTERM);", "tgkill"),
    ("std::terminate();", "terminate"),
    ("ws::terminate();", "terminate"),
    ("vx::ws::terminate();", "terminate"),
    ("raise(SIGTERM);", "raise"),
    ("kill(getpid(), SIGKILL);", "kill"),
    ("kill(0, SIGTERM);", "kill"),
    ("std::ofstream out(name);", "ofstream"),
    ("std::ofstream{name} << 1;", "ofstream"),
    ("auto out = std::make_unique<std::ofstream>(name);", "ofstream"),
    ("std::fstream both(name);", "fstream"),
    ("std::fstream added(name, std::ios::in | std::ios::app);", "fstream"),
    ('FILE* f = std::fopen(name, "wb");', "fopen"),
    ('FILE* f = fopen(name, "r+");', "fopen"),
    ("FILE* f = fopen(name, fd ? \"ab\" : \"rb\");", "fopen"),
    ("fd = open(name, O_WRONLY | O_CREAT, 0644);", "open"),
    ("fd = ::openat(fd, name, O_RDWR);", "openat"),
    ("const int flags = O_WRONLY | O_CREAT; fd = open(name, flags, 0644);", "open"),
    ("fd = open(name, O_RDONLY | O_CLOEXEC);", "open"),
    ("fd = creat(name, 0600);", "creat"),
    ("rename(name, name);", "rename"),
    ("std::rename(name, name);", "rename"),
    ("std::filesystem::rename(name, name);", "rename"),
    ("unlink(name);", "unlink"),
    ("if (::link(name, other) != 0) return;", "link"),
    ("std::remove(name);", "remove"),
    ("std::error_code ignored; std::filesystem::remove(name, ignored);", "remove"),
    ("fs::remove_all(name);", "remove_all"),
    ("char pattern[] = \"x\"; mkstemp(pattern);", "mkstemp"),
    ("return ftruncate(fd, 0) == 0 && fd > 0;", "ftruncate"),
    ("signal(SIGQUIT, SIG_DFL);", "signal"),
    ("std::signal(SIGPIPE, SIG_IGN);", "signal"),
    ("struct sigaction action {}; sigaction(SIGINT, &action, nullptr);", "sigaction"),
    ("pthread_sigmask(SIG_BLOCK, &set, nullptr);", "pthread_sigmask"),
    ("call_erase_routine(0, 0x8000, 512);", "call_erase_routine"),
    ("const auto outcome = call_program_routine(0x8000, 64);", "call_program_routine"),
    ("vx::call_user_routine(1, 0);", "call_user_routine"),
    ("flash_mass_erase();", "flash_mass_erase"),
    ("[&] { launch_flash_command(0, 0, 0xFF, 500, 0x41); }();", "launch_flash_command"),
    ("call_erase_routine(may_step_start(), 0, 0x8000, 512);", "call_erase_routine"),
    ("const StepPermit permit = may_step_start(); flash_mass_erase(permit);", "flash_mass_erase"),
    ("flash_unsecure(permit);", "flash_unsecure"),
    ("sap_erase_block(hold.permit(), 16);", "sap_erase_block"),
    ("return sap_write_memory(permit, 0xF0090400, 64, data) != 0;", "sap_write_memory"),
    ("if (!sap_update_logic(permit)) return;", "sap_update_logic"),
    ("osbdm_bootloader_erase_flash_block(permit, 0x8000, 0xFFFF);", "osbdm_bootloader_erase_flash_block"),
    ("each(osbdm_bootloader_program_flash_block(permit, 0x8000, data));", "osbdm_bootloader_program_flash_block"),
]

# Each no bypass: comments, strings, members, other namespaces' functions, reading.
PASSED = [
    "// exit(1); std::ofstream out(name);",
    "/* rename(a, b);\n   signal(SIGQUIT, SIG_DFL); */",
    'puts("call_erase_routine(0, 0, 512) and exit(1)");',
    'puts(R"(one " quote, then std::remove(name); kill(getpid(), 9))");',
    "items.remove(3); items.erase(items.begin());",
    "window->raise(); text.truncate(4); link.open = true;",
    "file.open(name); state->exit(0); run.signal(2);",
    "std::remove(values.begin(), values.end(), 0);",
    "QFile::remove(name); serial::raise(4); engine::flash_mass_erase_count();",
    'FILE* f = std::fopen(name, "rb");',
    "auto open = [] {}; open();",
    "kill(child, SIGTERM);",
    "killpg(child_group, SIGTERM);",
    "app.quit(); window->exit(); QCoreApplication::exec();",
    "std::ifstream in(name);",
    "std::fstream reading(name, std::ios::in | std::ios::binary);",
    "auto write_all = [](std::ofstream& out, std::ofstream* other) { out << 1; (void)other; };",
    "struct sigaction action {};",
    "const auto signal = next(); if (!signal) return;",
    "std::optional<int> open; if (open) return;",
]


class Findings(unittest.TestCase):
    def test_each_bypass_is_found_in_its_function(self):
        for body, call in BANNED:
            with self.subTest(body=body):
                self.assertEqual(calls_in(body), [(call, "step")])

    def test_comments_strings_members_and_reading_pass(self):
        for body in PASSED:
            with self.subTest(body=body):
                self.assertEqual(calls_in(body), [])

    def test_the_place_is_the_enclosing_function_class_qualified(self):
        source = textwrap.dedent("""\
            namespace vx {
            class Window {
             public:
              void close() { ws::terminate(); }
             private:
              struct Pipe {
                void drop() { unlink(name); }
              };
              int fd_ = ::open(name, O_RDWR);
            };
            Runner::Runner() : window_([this] { exit(4); }), count_{0} {
              std::rename(a, b);
            }
            const auto previous = std::signal(SIGPIPE, SIG_IGN);
            }
            """)
        found = [(f.line, f.call, f.place) for f in checker.findings_in("programmer/window.cpp", source)]
        self.assertEqual(found, [(4, "terminate", "Window::close"), (7, "unlink", "Window::Pipe::drop"),
                                 (9, "open", "Window::fd_"), (11, "exit", "Runner::Runner"),
                                 (12, "rename", "Runner::Runner"), (14, "signal", "previous")])

    def test_a_declaration_at_namespace_scope_is_its_own_place_a_member_none(self):
        source = textwrap.dedent("""\
            #define BAIL() exit(1)
            RoutineOutcome call_erase_routine(std::size_t entry, std::uint32_t start);
            [[noreturn]] void terminate() {
              stop();
            }
            class Text { void truncate(std::size_t size); bool open(const char* name); };
            """)
        found = [(f.call, f.place, f.declares) for f in checker.findings_in("platform/home.h", source)]
        self.assertEqual(found, [("exit", "BAIL", False), ("call_erase_routine", "call_erase_routine", True),
                                 ("terminate", "terminate", True)])


class TreeCheck(SourceTree):
    """The whole check over a tree: product folders only, the allow-list by file and call."""

    def setUp(self):
        super().setUp()
        self.allowed = os.path.join(self.root, "allowed.txt")

    def allow(self, *lines):
        self.write("allowed.txt", "# file call why\n" + "".join(line + "\n" for line in lines))

    def problems(self):
        return checker.check(self.root, self.allowed)[0]

    def only_problem(self):
        problems = self.problems()
        self.assertEqual(len(problems), 1, problems)
        return problems[0]

    ERASE = """\
        void erase_module() {
          may_step_start();
          call_erase_routine(0, 0, 512);
        }
        """

    def test_an_allowed_place_passes_and_the_same_call_beside_it_fails(self):
        self.write("programmer/engine/erase_commands.cpp", self.ERASE + "void erase_range() { call_erase_routine(1, 0, 64); }\n")
        self.allow("programmer/engine/erase_commands.cpp call_erase_routine(0,0,512) the erase, after may_step_start()")
        problem = self.only_problem()
        self.assertIn("programmer/engine/erase_commands.cpp:5: erase_range calls call_erase_routine", problem)
        self.assertIn("may_step_start()", problem)
        self.assertIn("programmer/engine/erase_commands.cpp call_erase_routine(1,0,64) <why", problem)

    def test_an_edit_elsewhere_in_the_file_keeps_the_place_allowed(self):
        self.write("programmer/engine/erase_commands.cpp", "// moved down\n\nvoid before() {}\n" + self.ERASE)
        self.allow("programmer/engine/erase_commands.cpp call_erase_routine(0,0,512) the erase, after may_step_start()")
        self.assertEqual(self.problems(), [])

    def test_an_allowed_place_allows_only_its_own_call(self):
        self.write("foundation/run_control.cpp", "void exit_application() {\n  ws::terminate();\n  rename(a, b);\n}\n")
        self.allow("foundation/run_control.cpp ws::terminate() the gate")
        problem = self.only_problem()
        self.assertIn("foundation/run_control.cpp:3: exit_application calls rename", problem)
        self.assertIn("platform::FileReplacement", problem)

    def test_a_line_whose_place_makes_no_such_call_fails(self):
        self.write("foundation/run_control.cpp", "void exit_application() { stop(); }\n")
        self.allow("foundation/run_control.cpp ws::terminate() the gate")
        problem = self.only_problem()
        self.assertIn("allowed.txt:2: foundation/run_control.cpp ws::terminate() is allowed", problem)
        self.assertIn("remove the line", problem)

    def test_a_line_without_its_reason_is_refused(self):
        self.write("foundation/run_control.cpp", "void exit_application() { ws::terminate(); }\n")
        self.allow("foundation/run_control.cpp ws::terminate()")
        problems = self.problems()
        self.assertEqual(len(problems), 2)
        self.assertIn("no entry of its own", problems[0])
        self.assertIn("foundation/run_control.cpp:1: exit_application calls ws::terminate", problems[1])

    def test_only_the_product_folders_are_read(self):
        for folder in ("tests", "sim", "tools"):
            self.write(f"{folder}/helper.cpp", "void helper() { exit(1); signal(SIGQUIT, SIG_DFL); }\n")
        self.write("platform/ws/qt/nested.cpp", "void nested() { std::abort(); }\n")
        self.allow()
        problem = self.only_problem()
        self.assertIn("platform/ws/qt/nested.cpp:1: nested calls std::abort", problem)

    def test_the_script_fails_with_each_problem_and_passes_a_clean_tree(self):
        self.write("programmer/engine/upload_commands.cpp", "void upload(const char* name) {\n  std::ofstream out(name);\n}\n")
        self.allow()
        command = [sys.executable, "-B", CHECKER, "--root", self.root, "--allowed", self.allowed]
        failed = subprocess.run(command, capture_output=True, text=True, check=False)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("programmer/engine/upload_commands.cpp:2: upload calls std::ofstream", failed.stdout)
        self.assertIn("1 banned calls", failed.stderr)
        self.allow("programmer/engine/upload_commands.cpp std::ofstream(name) a test's reason")
        passed = subprocess.run(command, capture_output=True, text=True, check=False)
        self.assertEqual(passed.returncode, 0, passed.stdout)
        self.assertIn("1 sources, 1 calls allowed", passed.stdout)

    MAIN = "int main() {\n  std::signal(SIGPIPE, SIG_IGN);\n  return run();\n}\n"

    def test_a_second_call_in_an_allowed_function_fails(self):
        self.write("apps/CQUILLHCS08/main.cpp", self.MAIN.replace("return", "signal(SIGQUIT, SIG_DFL);\n  return"))
        self.allow("apps/CQUILLHCS08/main.cpp std::signal(SIGPIPE,SIG_IGN) at start: SIGPIPE ignored")
        problem = self.only_problem()
        self.assertIn("apps/CQUILLHCS08/main.cpp:3: main calls signal", problem)
        self.assertIn("apps/CQUILLHCS08/main.cpp signal(SIGQUIT,SIG_DFL) <why", problem)

    def test_an_allowed_call_with_other_arguments_fails(self):
        self.write("apps/CQUILLHCS08/main.cpp", self.MAIN.replace("SIGPIPE, SIG_IGN", "SIGQUIT, SIG_DFL"))
        self.allow("apps/CQUILLHCS08/main.cpp std::signal(SIGPIPE,SIG_IGN) at start: SIGPIPE ignored")
        problems = self.problems()
        self.assertEqual(len(problems), 2, problems)
        self.assertIn("main calls std::signal", problems[0])
        self.assertIn("is allowed, but apps/CQUILLHCS08/main.cpp makes no such call now", problems[1])

    def test_each_line_allows_one_call(self):
        self.write("apps/CQUILLHCS08/main.cpp", self.MAIN.replace("return", "std::signal(SIGPIPE, SIG_IGN);\n  return"))
        self.allow("apps/CQUILLHCS08/main.cpp std::signal(SIGPIPE,SIG_IGN) at start: SIGPIPE ignored")
        self.assertIn("main.cpp:3: main calls std::signal", self.only_problem())
        self.allow(*["apps/CQUILLHCS08/main.cpp std::signal(SIGPIPE,SIG_IGN) at start: SIGPIPE ignored"] * 2)
        self.assertEqual(self.problems(), [])


if __name__ == "__main__":
    unittest.main()
