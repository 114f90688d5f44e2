// The updater, fwscout and fwrescue refused before they read their settings (no desktop, a program
// directory over the limit): the settings file and the registry store keep their bytes, and the
// next run reads them as the last good run left them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fwupdate/updater_main_block.h"
#include "support/child_process.h"
#include "support/long_directory.h"
#include "support/temp_dir.h"
#include "utilities/rescue_main_block.h"
#include "utilities/scout_main_block.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

struct Refusal {
  const char* program;
  const char* built;
  std::string_view longest_name_beside;
  bool over_the_limit;  // else: no desktop
};

// fwscout has no use for a desktop: headless it lists the devices.
const Refusal refusals[] = {
    {"VXFirmwareUpdater", VX_UPDATER_BINARY, updater::longest_name_beside, true},
    {"VXFirmwareUpdater", VX_UPDATER_BINARY, updater::longest_name_beside, false},
    {"fwrescue", VX_FWRESCUE_BINARY, utilities::rescue_longest_name_beside, true},
    {"fwrescue", VX_FWRESCUE_BINARY, utilities::rescue_longest_name_beside, false},
    {"fwscout", VX_FWSCOUT_BINARY, utilities::fwscout_form::longest_name_beside, true},
};

constexpr const char* settings_text = "; the last good run's\r\n[Settings]\r\nPath=/home/station\r\nFirmwareFileName=\r\n";
constexpr const char* registry_text = "; kept by hand\n[Software\\Velmorix\\Ethernet IP]\nvirtualip1=127.0.0.1\n";

void write_text(const std::string& file, const char* text) { std::ofstream(file, std::ios::binary) << text; }

TEST(RefusedStartSettings, AProgramRefusedBeforeItReadsItsSettingsLeavesThemAndTheRegistryStoreByteForByte) {
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(std::string(refusal.program) + (refusal.over_the_limit ? ": its directory over the limit" : ": no desktop"));
    const LongDirectory place(refusal.over_the_limit ? name_limit + 1 - refusal.longest_name_beside.size() : 40);
    fs::copy_file(refusal.built, place.file(refusal.program));
    const std::string settings = place.file("Settings.Ini");
    const std::string registry = place.root.file("registry.ini");
    write_text(settings, settings_text);
    write_text(registry, registry_text);
    ChildProcess child(place.file(refusal.program), {},
                       {refusal.over_the_limit ? "QT_QPA_PLATFORM=offscreen" : "VX_HEADLESS=1",
                        "VX_SIM=" + place.file("bench.ini"), "VX_RUNTIME_DIR=" + place.root.file("run"),
                        "VX_REGISTRY_FILE=" + registry});
    EXPECT_NE(child.wait_for_exit(), 0) << child.errors();
    EXPECT_EQ(read_file(settings), settings_text);
    EXPECT_EQ(read_file(registry), registry_text);
  }
}

}  // namespace
}  // namespace vx::test
