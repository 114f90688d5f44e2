/*
 * Checks how start-up installs the desktop file. install_default_desktop looks up a default in the
 * CQLLVIDM.DEF index by section and key, then copies that default into place. It merges the
 * default into a desktop left from an older version or another screen, and halts with a code when
 * files are missing or unreadable. The fixture writes an index and two defaults; install() runs
 * the step and returns its halt code, and desktop() reads one key back from the result.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ini_document.h"
#include "programmer/startup/default_desktop.h"
#include "programmer_fixture.h"

namespace vx::programmer {
namespace {

using test::ProgrammerTest;

class DefaultDesktopTest : public ProgrammerTest {
 protected:
  // The index points the [1280] section's 96 key at WIDE.DSK and the [DEFAULT] section at
  // PLAIN.DSK. The two defaults differ in SCREENTYPE FILENAME and STARTUP PORT, so either key
  // tells which file was copied.
  DefaultDesktopTest() {
    write("CQLLVIDM.DEF", "[1280]\n96=WIDE.DSK\n[DEFAULT]\nDEFAULT=PLAIN.DSK\n");
    write("WIDE.DSK", "[SCREENTYPE]\nFILENAME=WIDE.DSK\n[SETTINGS]\nINIFILEVERSION=4\n[STARTUP]\nPORT=21\n");
    write("PLAIN.DSK", "[SCREENTYPE]\nFILENAME=PLAIN.DSK\n[STARTUP]\nPORT=5\n");
  }

  // Returns the halt code, or nullopt when the install ran through without halting.
  std::optional<std::int32_t> install() {
    return halt_of([] { install_default_desktop("CQUILLHCS08.DSK"); });
  }

  std::string desktop(const char* section, const char* key) const {
    IniDocument::LoadStatus load_status{};
    // The load status is not checked; a key absent from the file reads as "<missing>".
    return IniDocument::load(dir.file("CQUILLHCS08.DSK"), load_status).value(section, key).value_or("<missing>");
  }
};

TEST_F(DefaultDesktopTest, TheFirstStartCopiesTheDefaultForTheScreen) {
  ASSERT_FALSE(install());
  EXPECT_EQ(desktop("SCREENTYPE", "FILENAME"), "WIDE.DSK");
  EXPECT_EQ(desktop("STARTUP", "PORT"), "21");
}

// Each case drops the 96 key, its value or the screen's whole section. The install then falls back
// to the section's DEFAULT key, then to the [DEFAULT] section's.
TEST_F(DefaultDesktopTest, TheIndexFallsBackToEverMoreGeneralEntries) {
  const std::pair<const char*, const char*> cases[] = {
      {"[1280]\nDEFAULT=WIDE.DSK\n", "WIDE.DSK"},
      {"[1280]\n96=\nDEFAULT=WIDE.DSK\n", "WIDE.DSK"},
      {"[1024]\nDEFAULT=WIDE.DSK\n[DEFAULT]\nDEFAULT=PLAIN.DSK\n", "PLAIN.DSK"},
      {"[DEFAULT]\nDEFAULT=PLAIN.DSK\n", "PLAIN.DSK"},
  };
  for (const auto& [index, chosen] : cases) {
    // Removed so each case is a first start with no desktop yet.
    std::filesystem::remove(dir.file("CQUILLHCS08.DSK"));
    write("CQLLVIDM.DEF", index);
    ASSERT_FALSE(install()) << index;
    EXPECT_EQ(desktop("SCREENTYPE", "FILENAME"), chosen) << index;
  }
}

TEST_F(DefaultDesktopTest, MissingDefaultsEndTheStart) {
  const std::string message = "CQUILLHCS08 Programmer Error - Can't find default desktop files. Halting.";
  std::filesystem::remove(dir.file("WIDE.DSK"));
  // The index still names WIDE.DSK, now deleted, so the install halts with 98 and its first logged
  // line is the message.
  EXPECT_EQ(install(), 98);
  EXPECT_EQ(lines().front(), message);

  write("CQLLVIDM.DEF", "[2000]\nDEFAULT=WIDE.DSK\n");
  // Reset so the next install runs after the halt above ended the run.
  run_state().program_ending = false;
  EXPECT_EQ(install(), 98) << "an index that names nothing for this screen";

  std::filesystem::remove(dir.file("CQLLVIDM.DEF"));
  run_state().program_ending = false;
  // With no index at all the code is 99 and no desktop file is made.
  EXPECT_EQ(install(), 99);
  EXPECT_FALSE(std::filesystem::exists(dir.file("CQUILLHCS08.DSK")));
}

// The default's keys overwrite the desktop's, its version included. MINE, a key only the desktop
// has, stays.
TEST_F(DefaultDesktopTest, ADesktopForAnotherScreenTakesTheDefaultOverItsOwnKeys) {
  write("CQUILLHCS08.DSK", "[SCREENTYPE]\nFILENAME=OLD.DSK\n[SETTINGS]\nINIFILEVERSION=9\n[STARTUP]\nPORT=3\nMINE=1\n");
  ASSERT_FALSE(install());
  EXPECT_EQ(desktop("SCREENTYPE", "FILENAME"), "WIDE.DSK");
  EXPECT_EQ(desktop("STARTUP", "PORT"), "21");
  EXPECT_EQ(desktop("STARTUP", "MINE"), "1");
  EXPECT_EQ(desktop("SETTINGS", "INIFILEVERSION"), "4");
}

// FILENAME " wide.dsk " matches WIDE.DSK despite its blanks and case. A desktop whose
// INIFILEVERSION is below the default's is merged, so 3 against 4 takes PORT 21. An equal or
// higher version keeps the desktop's PORT 3, and so does version 0 against a default with no
// version value.
TEST_F(DefaultDesktopTest, AnOlderDesktopIsMergedAndACurrentOneKept) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"3", "4", "21"},
      {"4", "4", "3"},
      {"5", "4", "3"},
      {"0", "", "3"},
  };
  for (const auto& [desktop_version, default_version, port] : cases) {
    write("WIDE.DSK", std::string("[SCREENTYPE]\nFILENAME=WIDE.DSK\n[SETTINGS]\nINIFILEVERSION=") + default_version +
                          "\n[STARTUP]\nPORT=21\n");
    write("CQUILLHCS08.DSK", std::string("[SCREENTYPE]\nFILENAME= wide.dsk \n[SETTINGS]\nINIFILEVERSION=") +
                                 desktop_version + "\n[STARTUP]\nPORT=3\n");
    ASSERT_FALSE(install());
    EXPECT_EQ(desktop("STARTUP", "PORT"), port) << desktop_version << " against " << default_version;
  }
}

TEST_F(DefaultDesktopTest, AnUnreadableDesktopEndsWith97) {
  // A directory in the desktop's place cannot be read as a file, which halts with 97.
  std::filesystem::create_directory(dir.file("CQUILLHCS08.DSK"));
  EXPECT_EQ(install(), 97);
  EXPECT_EQ(lines().front(), "Error in desktop files. Halting.");
}

}  // namespace
}  // namespace vx::programmer
