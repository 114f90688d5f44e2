/*
 * Runs image_version_text over a table of record layouts and checks that only a digit, a dot and
 * two digits held at addresses 0x440 to 0x443 give a text.
 */
#include "fwupdate/programmer_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vx::fwupdate {
namespace {

// Builds a record whose bytes are the characters of text, the first one at address. For example,
// address 0x43E with "xx8." puts '8' at 0x440 and '.' at 0x441.
FirmwareRecord text_record(std::uint32_t address, const std::string& text) {
  return {address, std::vector<std::uint8_t>(text.begin(), text.end())};
}

// The version text lies at image address 0x440; only four bytes of the form "M.mm" there are one.
TEST(ProgrammerImageVersion, OnlyFourBytesThatReadAsAVersionAreOne) {
  struct Case {
    const char* what;
    std::vector<FirmwareRecord> records;
    std::optional<std::string> text;
  };
  // The 0x40 'x' bytes from 0x400 put "8.19" at 0x440. In "a byte left out", the second record
  // starts at 0x443, so no record holds 0x442. In "no records there", the record ends at 0x403.
  const Case cases[] = {
      {"one record", {text_record(0x400, std::string(0x40, 'x') + "8.19 name")}, "8.19"},
      {"split over two records", {text_record(0x43E, "xx8."), text_record(0x442, "19")}, "8.19"},
      {"a byte left out", {text_record(0x43E, "xx8."), text_record(0x443, "9")}, std::nullopt},
      {"no records there", {text_record(0x400, "8.19")}, std::nullopt},
      {"not a version", {text_record(0x440, "8x19")}, std::nullopt},
      {"letters", {text_record(0x440, "A.BC")}, std::nullopt},
      {"a blank for a digit", {text_record(0x440, "8.1 ")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ShortText> text = image_version_text(c.records);
    EXPECT_EQ(text ? std::optional<std::string>(text->str()) : std::nullopt, c.text);
  }
}

}  // namespace
}  // namespace vx::fwupdate
