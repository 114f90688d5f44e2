/*
 * Tests the CS command and the serial-number routines behind it. Each test writes a serial file,
 * puts a command line in hand, and runs it as the script loop would through test::run_line. It
 * then checks the halt code, the run's file name, the serial state and the lines written. The
 * fixture resets the serial state on both construction and destruction, so a selection or display
 * text from one test never reaches the next.
 */
#include "programmer/engine/serial_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "programmer/script/current_run.h"
#include "programmer_fixture.h"
#include "script_line.h"

namespace vx::programmer {
namespace {

using test::ProgrammerTest;

class SerialCommandsTest : public ProgrammerTest {
 protected:
  SerialCommandsTest() { reset_serial_state(); }
  ~SerialCommandsTest() override { reset_serial_state(); }

  // The command line in hand, run as the loop runs it.
  static void command_line(const std::string& line) { line_in_hand() = line; }
  // A function-local static holds the line between command_line and run_in_hand, so run_in_hand
  // needs no arguments and can be given to halt_of as it stands.
  static std::string& line_in_hand() {
    static std::string text;
    return text;
  }
  static void run_in_hand() { test::run_line(line_in_hand()); }

  // Reads the file's bytes unchanged, so a test can check that a failed update left the text
  // exactly as it was written.
  std::string contents(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Leading blanks, a lower-case mnemonic and a trailing ";" comment are all accepted; only the path
// between them is taken as the file name.
TEST_F(SerialCommandsTest, ChoosingReadsTheFileAfterTheMnemonicWithoutTheComment) {
  const std::string path = write("unit.ser", "030000FF00393030393030393530");
  command_line("   cs   " + path + "  ; the next board");
  EXPECT_FALSE(halt_of(run_in_hand));
  EXPECT_EQ(programmer_run().serial_file_name, path);
  EXPECT_TRUE(serial_state().selected);
  EXPECT_EQ(serial_state().display_text, "005");
}

TEST_F(SerialCommandsTest, AMissingFileEndsWith16) {
  const std::string path = dir.file("none.ser");
  command_line("CS " + path);
  EXPECT_EQ(halt_of(run_in_hand), 16);
  EXPECT_FALSE(serial_state().selected);
  const std::vector<std::string> expected{"", ".SER file " + path + " not found."};
  const std::vector<std::string> written = lines();
  ASSERT_GE(written.size(), 3u);
  // The two lines before the last written one must be a blank line and then the not-found message.
  EXPECT_EQ(std::vector<std::string>(written.end() - 3, written.end() - 1), expected);
}

TEST_F(SerialCommandsTest, AFileThatDoesNotReadEndsWith53AndDeselects) {
  // Covers an empty file, a short header, too few groups, a zero count, a count the parser
  // refuses, and a non-hex digit; each must deselect and clear the display text.
  for (const char* text : {"", "03", "030000FF003930303930", "000000FF00", "170000FF00393030", "030000FF00393030393030393Z30"}) {
    const std::string path = write("bad.ser", text);
    command_line("CS " + path);
    EXPECT_EQ(halt_of(run_in_hand), 53) << text;
    EXPECT_FALSE(serial_state().selected) << text;
    EXPECT_TRUE(serial_state().display_text.empty()) << text;
    const std::vector<std::string> written = lines();
    EXPECT_NE(std::find(written.begin(), written.end(), "Error reading Serial File " + path), written.end()) << text;
  }
}

// Two digits that both stand at their limit: advancing cannot carry further, so the halt is 55 and
// the file is not rewritten.
TEST_F(SerialCommandsTest, TheLastNumberEndsWith55AndLeavesTheFileAsItWas) {
  const std::string text = "020000FF00393930393930";
  const std::string path = write("last.ser", text);
  command_line("CS " + path);
  ASSERT_FALSE(halt_of(run_in_hand));
  EXPECT_EQ(halt_of([] { increment_serial_number(serial_state()); }), 55);
  const std::vector<std::string> written = lines();
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written.end()[-2], "Error - Can NOT update Serial Number.");
  EXPECT_EQ(contents(path), text);
}

// Once CS has selected the file, a later read of a removed file throws instead of ending with a
// halt code.
TEST_F(SerialCommandsTest, AFileGoneBeforeItIsReadAgainIsAnInputOutputFailure) {
  const std::string path = write("gone.ser", "010000FF00393030");
  command_line("CS " + path);
  ASSERT_FALSE(halt_of(run_in_hand));
  std::remove(path.c_str());
  EXPECT_THROW(read_serial_file(current_run_context()), std::runtime_error);
}

}  // namespace
}  // namespace vx::programmer
