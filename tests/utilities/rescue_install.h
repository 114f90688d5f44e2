/*
 * Builds a temporary program directory holding a copy of the user host named fwrescue, the
 * programmer files shipped beside the fwrescue binary, and a firmware file in a folder with
 * blanks. It also adds a stub `xdg-open` that records its arguments, then writes the bench file.
 * Tests may swap the bench, start or run fwrescue, or run the programmer directly with a script.
 * They then read the simulated target's flash back from bench.state. `RescueRun` collects exit
 * code, standard output and errors.
 */
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

// fwrescue installed in a program directory of its own, as the build lays it
// out, run with someone at its window on Qt's offscreen display against the
// simulated bench.
namespace vx::test {

// The interface section appended to the bench by default.
inline constexpr const char* windriver_interface =
    "[interface 1]\nfamily = windriver\ninformation = VLX,USB-QX-12 REF : USB Quorvex,QX12R00042,,,,\n"
    "product = 2\nupdated_firmware = 6.01\noriginal_firmware = 5.30\n";

struct RescueRun {
  // Stays -1 until a wait returns.
  int exit_code = -1;
  std::string output;
  std::string errors;
};

class RescueInstall {
 public:
  // `dir` is declared before `program_dir`, so it is constructed first and its path is usable
  // here; the trailing "/" lets names be appended directly.
  explicit RescueInstall(const std::string& folder) : program_dir((dir.path() / folder).string() + "/") {
    std::filesystem::create_directories(program_dir);
    const std::filesystem::path bin = std::filesystem::path(VX_FWRESCUE_BINARY).parent_path();
    // Tests that need `VX_FWRESCUE_BINARY` itself overwrite this copy.
    std::filesystem::copy_file(VX_RESCUE_USER_HOST, program_dir + "fwrescue");
    for (const char* shipped : {"OSBDMCQUILLJM60.EXE", "CQLLVIDM.DEF", "CQLLSTD.DSK", "9S08JM60.S8p"}) {
      std::filesystem::copy_file(bin / shipped, program_dir + shipped);
    }
    std::filesystem::create_directories(program_dir + "firmware files");
    // Blanks in both the folder and file name.
    firmware = program_dir + "firmware files/osbdm firmware.s19";
    std::filesystem::copy_file(VX_EXAMPLE_BOARD_FIRMWARE, firmware);
    std::filesystem::create_directory(program_dir + "run");
    std::filesystem::create_directory(program_dir + "tools");
    // Each call writes every argument on its own line to "opened", replacing it; `start` puts
    // tools first on PATH so this stub is found.
    std::ofstream(program_dir + "tools/xdg-open")
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << program_dir << "opened\"\n";
    // Without the execute bit the PATH lookup would skip it.
    chmod((program_dir + "tools/xdg-open").c_str(), 0755);
    set_bench(windriver_interface);
  }

  void set_bench(const std::string& interfaces) const {
    // Rewrites the whole bench each call; the target's flash goes to bench.state, which
    // `target_flash` reads.
    std::ofstream(program_dir + "bench.ini")
        << "[time]\nmode = virtual\n[target]\ndevice = default\nstate_file = bench.state\nsecured = no\n" << interfaces;
  }

  // The example bench, its target's flash kept here.
  void use_example_bench() const {
    std::string bench = read_file(VX_EXAMPLE_SCENARIO);
    const std::string kept = "state_file = usb-interfaces.state";
    const std::size_t at = bench.find(kept);
    // On a failed find the bench file is left as it was.
    ASSERT_NE(at, std::string::npos) << bench;
    std::ofstream(program_dir + "bench.ini") << bench.replace(at, kept.size(), "state_file = bench.state");
  }

  RescueRun run(const std::string& result_shot) const {
    // Blocks until fwrescue exits; `result_shot` reaches it through `VX_TEST_RESULT_SHOT`.
    ChildProcess child = start(result_shot);
    RescueRun result;
    result.exit_code = child.wait_for_exit();
    result.output = child.output();
    result.errors = child.errors();
    return result;
  }

  // fwrescue started with its user, not waited for.
  ChildProcess start(const std::string& result_shot) const {
    const std::vector<std::string> environment = {
        "QT_QPA_PLATFORM=offscreen",
        "VX_HEADLESS=1",
        "VX_SIM=" + program_dir + "bench.ini",
        "VX_RUNTIME_DIR=" + program_dir + "run",
        "VX_REGISTRY_FILE=" + program_dir + "registry.ini",
        "PATH=" + program_dir + "tools:/usr/bin:/bin",
        "VX_TEST_FIRMWARE=" + firmware,
        "VX_TEST_SCREENSHOTS=" + std::string(VX_SCREENSHOTS) + "/fwrescue",
        "VX_TEST_RESULT_SHOT=" + result_shot,
    };
    std::filesystem::create_directories(VX_SCREENSHOTS);
    return ChildProcess(program_dir + "fwrescue", {}, environment);
  }

  // The programmer copy beside fwrescue, headless on the same bench, running `script`.
  RescueRun connect(const std::string& script) const {
    std::ofstream(program_dir + "connect.cfg") << script;
    // Shares the bench, runtime directory and registry file with fwrescue, so it sees the board
    // fwrescue left.
    ChildProcess child(program_dir + "OSBDMCQUILLJM60.EXE", {program_dir + "connect.cfg", "PORT=USB1", "INTERFACE=USBQUORVEX"},
                       {"VX_HEADLESS=1", "VX_SIM=" + program_dir + "bench.ini", "VX_RUNTIME_DIR=" + program_dir + "run",
                        "VX_REGISTRY_FILE=" + program_dir + "registry.ini"});
    RescueRun result;
    result.exit_code = child.wait_for_exit();
    result.output = child.output();
    result.errors = child.errors();
    return result;
  }

  std::array<std::uint8_t, 0x10000> target_flash() const {
    // Starts zeroed; a failed load is recorded as a test failure but the array is still returned.
    std::array<std::uint8_t, 0x10000> memory{};
    EXPECT_EQ(sim::load_flash_state(program_dir + "bench.state", sim::default_device(), memory), sim::StateFileResult::Ok);
    return memory;
  }

  TempDir dir;
  std::string program_dir;
  // Tests may point this elsewhere before `run`.
  std::string firmware;
};

}  // namespace vx::test
