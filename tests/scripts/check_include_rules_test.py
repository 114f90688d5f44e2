#!/usr/bin/env python3
"""scripts/check-include-rules.py over small trees of its own."""
import importlib.util
import os
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_tree import SourceTree  # noqa: E402

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
CHECKER = os.path.join(SCRIPTS, "check-include-rules.py")
spec = importlib.util.spec_from_file_location("check_include_rules", CHECKER)
checker = importlib.util.module_from_spec(spec)
spec.loader.exec_module(checker)

GATES = """\
gate <csignal>        signal handling
gate <fcntl.h>        files opened with flags
gate <QCoreApplication> the application object
gate "interface/target_writes.h" the target's memory writes
"""


class IncludeRules(SourceTree):
    def setUp(self):
        super().setUp()
        self.rules = os.path.join(self.root, "rules.txt")

    def allow(self, *lines):
        self.write("rules.txt", GATES + "".join(line + "\n" for line in lines))

    def problems(self):
        return checker.check(self.root, self.rules)[0]

    def test_each_gated_header_outside_its_places_fails_where_it_is_included(self):
        cases = [("programmer/engine/erase_commands.cpp", "<csignal>"),
                 ("foundation/settings.cpp", "<fcntl.h>"),
                 ("programmer/windows/main_window.cpp", "<QCoreApplication>"),
                 ("fwupdate/flash_update.cpp", '"interface/target_writes.h"')]
        for path, header in cases:
            with self.subTest(path=path):
                self.write(path, f"#include <string>\n\n  #  include {header}\nvoid f();\n")
                self.allow()
                problems = self.problems()
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(f"{path}:3: includes {header}", problems[0])
                self.assertIn(f"{header} {path} <why", problems[0])
                os.remove(os.path.join(self.root, path))

    def test_a_file_rule_allows_that_file_and_a_folder_rule_the_folder_below_it(self):
        self.write("foundation/run_signals.cpp", "#include <csignal>\n")
        self.write("foundation/run_signals_more.cpp", "#include <csignal>\n")
        self.write("platform/serial/device.cpp", "#include <fcntl.h>\n")
        self.write("platform/serial_device.cpp", "#include <fcntl.h>\n")
        self.allow("<csignal> foundation/run_signals.cpp the run's signals", "<fcntl.h> platform/serial/ the devices")
        problems = self.problems()
        self.assertEqual(len(problems), 2, problems)
        self.assertIn("foundation/run_signals_more.cpp:1: includes <csignal>", problems[0])
        self.assertIn("platform/serial_device.cpp:1: includes <fcntl.h>", problems[1])

    def test_a_rule_whose_place_no_longer_includes_the_header_fails(self):
        self.write("foundation/run_signals.cpp", "// #include <csignal> was here\n/* #include <csignal>\n */\n")
        self.allow("<csignal> foundation/run_signals.cpp the run's signals")
        problems = self.problems()
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("rules.txt:5: <csignal> is allowed in foundation/run_signals.cpp", problems[0])

    def test_a_rule_without_a_gate_or_a_reason_is_refused(self):
        self.write("foundation/run_signals.cpp", "#include <csignal>\n")
        self.allow("<csignal> foundation/run_signals.cpp the run's signals", "<thread> foundation/ threads",
                   "<csignal> foundation/")
        problems = self.problems()
        self.assertEqual(len(problems), 2, problems)
        self.assertIn("no rule of its own", problems[0])
        self.assertIn("<thread> is allowed in foundation/ but gated nowhere", problems[1])

    def test_a_name_a_gated_header_alone_declares_fails_wherever_the_header_may_not_be_included(self):
        self.write("interface/target_writes.h", """\
            namespace vx {
            void WRITE_DATA_BYTE(std::uint32_t address, std::uint8_t value);
            struct TargetWrite { int done(); };
            void select_address_page(int page);
            }
            """)
        self.write("interface/engine_settings.h", "namespace vx {\nvoid select_address_page(int page);\n}\n")
        self.write("interface/target_operations.cpp",
                   '#include "interface/target_writes.h"\nvoid vx::WRITE_DATA_BYTE(std::uint32_t, std::uint8_t) {}\n')
        self.write("programmer/quick_erase.cpp", """\
            namespace vx {
            void WRITE_DATA_BYTE(std::uint32_t address, std::uint8_t value);
            // WRITE_DATA_BYTE in a comment, "WRITE_DATA_BYTE" in a string and another class's done() are no use
            void erase() { WRITE_DATA_BYTE(0x1826, 0x41); select_address_page(1); TargetWrite write; }
            }
            """)
        self.allow('"interface/target_writes.h" interface/target_operations.cpp their definitions')
        problems = self.problems()
        self.assertEqual(len(problems), 3, problems)
        self.assertIn('programmer/quick_erase.cpp:2: names WRITE_DATA_BYTE, which "interface/target_writes.h"'
                      " declares (the target's memory writes)", problems[0])
        self.assertIn("programmer/quick_erase.cpp:4: names WRITE_DATA_BYTE", problems[1])
        self.assertIn("programmer/quick_erase.cpp:4: names TargetWrite", problems[2])

    def test_a_class_a_header_befriends_defined_a_second_time_fails_at_each_definition(self):
        self.write("platform/writer_key.h", """\
            namespace vx::platform {
            class WriterKey {
              WriterKey() = default;
              friend class vx::RunFileOpener;
              friend struct TestWriterKey;
            };
            }
            """)
        self.write("foundation/run_files.cpp", "namespace vx {\nclass RunFileOpener {\n};\n}\n")
        self.write("tests/support/test_writer_key.h", "namespace vx::platform {\nstruct TestWriterKey {\n};\n}\n")
        self.write("programmer/quick_save.cpp", "namespace vx::platform {\n\nstruct TestWriterKey {\n};\n}\n")
        self.allow()
        problems = self.problems()
        self.assertEqual(len(problems), 2, problems)
        self.assertIn("tests/support/test_writer_key.h:2: defines TestWriterKey, which platform/writer_key.h"
                      " befriends, as programmer/quick_save.cpp:3 does too", problems[1])
        self.assertIn("programmer/quick_save.cpp:3: defines TestWriterKey", problems[0])

    def test_an_include_of_a_room_above_fails_naming_the_rule_and_one_below_or_beside_passes(self):
        rooms = ("room programmer/engine/ 1 the steps", "room programmer/script/ 2 the loop",
                 "room programmer/startup/ 3 the command line", "room programmer/windows/ 3 the windows")
        self.allow(*rooms)
        self.write("programmer/engine/erase.cpp", '#include "programmer/engine/hold.h"\n'
                                                  '#include "programmer/script/loop.h"\n')
        self.write("programmer/script/loop.cpp", '#include "programmer/engine/erase.h"\n'
                                                 '#include "programmer/windows/main_window.h"\n')
        self.write("programmer/windows/main_window.cpp", '#include "programmer/startup/command_line.h"\n'
                                                         '#include "programmer/script/loop.h"\n')
        problems = self.problems()
        self.assertEqual(len(problems), 2, problems)
        self.assertIn('programmer/engine/erase.cpp:2: includes "programmer/script/loop.h", of the room'
                      " programmer/script/ (floor 2) above its own: the room programmer/engine/ (floor 1) includes"
                      " nothing of the rooms above it (rules.txt:5)", problems[0])
        self.assertIn('programmer/script/loop.cpp:2: includes "programmer/windows/main_window.h"', problems[1])

    def test_the_programmers_rooms_keep_the_windows_below_the_start_up_that_makes_them(self):
        with open(os.path.join(SCRIPTS, "include-rules.txt"), encoding="utf-8") as f:
            rooms = [line.rstrip("\n") for line in f if line.startswith("room programmer/")]
        self.allow(*rooms)
        self.write("programmer/startup/main_block.cpp", '#include "programmer/windows/main_window.h"\n'
                                                        '#include "programmer/script/command_loop.h"\n')
        self.write("programmer/windows/main_window.cpp", '#include "programmer/script/command_loop.h"\n'
                                                         '#include "programmer/startup/single_instance.h"\n')
        problems = self.problems()
        self.assertEqual(len(problems), 1, problems)
        self.assertIn('programmer/windows/main_window.cpp:2: includes "programmer/startup/single_instance.h", of the'
                      " room programmer/startup/ (floor 4) above its own: the room programmer/windows/ (floor 3)",
                      problems[0])

    def test_the_engine_reaches_the_links_and_the_loaders_one_state_only_through_its_run(self):
        accessors = ('"interface/current_srecord_download.h"', '"interface/current_target_access.h"',
                     '"loaders/current_debug_context.h"', '"loaders/current_load_driver.h"')
        with open(os.path.join(SCRIPTS, "include-rules.txt"), encoding="utf-8") as f:
            gates = [line.rstrip("\n") for line in f if line.startswith("gate") and line.split()[1] in accessors]
        self.assertEqual(len(gates), len(accessors), gates)
        self.allow(*gates)
        for header in accessors:
            with open(os.path.join(SCRIPTS, "..", header.strip('"')), encoding="utf-8") as f:
                self.write(header.strip('"'), f.read())
        self.write("programmer/engine/steps.cpp", "".join(f"#include {gate.split()[1]}\n" for gate in gates))
        self.write("programmer/engine/by_hand.cpp", "namespace vx {\nTMCURegisters& mcu_registers();\n"
                                                    "void f() { mcu_registers().PC = 0; }\n}\n")
        problems = self.problems()
        self.assertEqual(len(problems), len(accessors) + 2, problems)
        for line, gate in enumerate(gates, 1):
            header, gives = gate.split(None, 2)[1:]
            self.assertIn(f"programmer/engine/steps.cpp:{line}: includes {header}, which gives {gives}:", problems[line - 1])
        self.assertIn('programmer/engine/by_hand.cpp:2: names mcu_registers, which "interface/current_target_access.h"'
                      " declares", problems[-2])
        self.assertIn("programmer/engine/by_hand.cpp:3: names mcu_registers", problems[-1])

    def test_a_room_without_a_floor_is_refused(self):
        self.allow("room programmer/engine/ the steps")
        self.assertIn("is no room of its own", self.problems()[0])

    def test_only_the_product_folders_are_read(self):
        for folder in ("tests", "sim", "tools"):
            self.write(f"{folder}/helper.cpp", "#include <csignal>\n#include <QCoreApplication>\n")
        self.allow()
        self.assertEqual(self.problems(), [])

    def test_the_script_fails_with_each_problem_and_passes_a_clean_tree(self):
        self.write("programmer/startup/main_block.cpp", "#include <QCoreApplication>\n")
        self.allow()
        command = [sys.executable, "-B", CHECKER, "--root", self.root, "--rules", self.rules]
        failed = subprocess.run(command, capture_output=True, text=True, check=False)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("programmer/startup/main_block.cpp:1: includes <QCoreApplication>", failed.stdout)
        self.allow("<QCoreApplication> programmer/startup/main_block.cpp a test's reason")
        passed = subprocess.run(command, capture_output=True, text=True, check=False)
        self.assertEqual(passed.returncode, 0, passed.stdout)
        self.assertIn("1 sources, 4 headers gated", passed.stdout)


if __name__ == "__main__":
    unittest.main()
