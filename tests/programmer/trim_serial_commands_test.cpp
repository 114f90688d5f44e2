#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "production_bench.h"
#include "foundation/kstring.h"
#include "programmer/engine/module_state.h"
#include "programmer/script/current_run.h"

namespace vx::programmer {
namespace {

using test::ProductionTest;

class TrimSerialTest : public ProductionTest {
 protected:
  std::string choose(const std::string& file) { return "CM " + algorithm(file) + " 10B0\n"; }
  // An empty module that stays unsecured.
  std::string erase() { return "SS " + object_file("nvopt.s19", {{0xFFBF, 0xFE}}) + "\nEM\nPM\n"; }
};

TEST_F(TrimSerialTest, ProgramTrimWritesTheMeasuredValueOnce) {
  EXPECT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n" + erase() + "PT\nPT\nQU\n"), 0) << dump();
  const TrimState& trim = module_state().trim;
  ASSERT_TRUE(trim.enabled);
  const std::string value = hex_byte(static_cast<std::uint8_t>(trim.value)).str();
  EXPECT_EQ(bench.mcu.peek(0xFFAF), trim.value);
  EXPECT_TRUE(has_line("Programming Trim value $" + value + " to location 0FFAF Success.")) << dump();
  EXPECT_TRUE(has_line("Trim Location ($FFAF) has been programmed ($" + value + ").")) << dump();
}

TEST_F(TrimSerialTest, ATrimLocationHoldingAnotherValueEndsWith18) {
  ASSERT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n" + erase() + "QU\n"), 0) << dump();
  bench.mcu.poke(0xFFAF, 0x12);
  EXPECT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\nPT\n"), 18) << dump();
  EXPECT_TRUE(has_line("Unable to program Trim Location $FFAF as it is not blank($12).")) << dump();
}

// A preserved trim location keeps its byte over the erase and PT passes over it, wherever the CM
// base puts the object file's addresses.
TEST_F(TrimSerialTest, APreservedTrimLocationIsPassedOverWhateverTheBase) {
  std::string text = contents(algorithm("SIM60_TRIM.S8P"));
  // The trim measured against this bench's reference; FFAF is the module's EEFF-th byte.
  text.replace(text.find("HCS08_TRIM="), 30, "PRESERVE_RANGE=0000EEFF/0000EEFF/\r\nHCS08_TRIM=004A/FFAF/007A1200/");
  const std::string file = write("PRESERVED_TRIM.S8P", text);
  for (const char* base : {"10B0", "0000"}) {
    SCOPED_TRACE(base);
    bench.mcu.poke(0xFFAF, 0x12);
    bench.mcu.poke(bench.mcu.config().nvopt, 0xFE);
    EXPECT_EQ(run_script("CM " + file + " " + base + "\nEM\nPT\n"), 0) << dump();
    EXPECT_TRUE(has_line("Skipping Preserved Trim Location $FFAF as it is not blank($12).")) << dump();
    EXPECT_EQ(bench.mcu.peek(0xFFAF), 0x12);
  }
}

// PT programs the trim location, a device address, wherever the CM base puts the object file's
// addresses, and its line names that address.
TEST_F(TrimSerialTest, PtProgramsTheTrimLocationWhateverTheBase) {
  std::string text = contents(algorithm("SIM60_TRIM.S8P"));
  text.replace(text.find("HCS08_TRIM="), 30, "HCS08_TRIM=004A/FFAF/007A1200/");
  const std::string file = write("BASED_TRIM.S8P", text);
  std::ptrdiff_t runs = 0;
  for (const char* base : {"10B0", "8000", "0000"}) {
    SCOPED_TRACE(base);
    bench.mcu.poke(bench.mcu.config().nvopt, 0xFE);
    EXPECT_EQ(run_script("CM " + file + " " + base + "\nEM\nPT\n"), 0) << dump();
    EXPECT_NE(bench.mcu.peek(0xFFAF), 0xFF) << dump();
    EXPECT_EQ(bench.mcu.peek(0x905F), 0xFF) << "no other byte is programmed";
    const std::vector<std::string> all = lines();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& line) { return line.ends_with(" to location 0FFAF Success."); }),
              ++runs)
        << dump();
  }
}

// A part that reaches its reference only at the last trim value: the interface answers FF.
class TrimAtItsLimitTest : public ProductionTest {
 protected:
  TrimAtItsLimitTest() : ProductionTest(options()) {}
  static target_testing::BenchOptions options() {
    target_testing::BenchOptions options;
    options.device.clock.nominal_trim = 2 * 0xFF + 15;
    return options;
  }
};

TEST_F(TrimAtItsLimitTest, ATrimOfFFIsNotValidAndEndsWith18) {
  EXPECT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\nPT\n"), 18) << dump();
  EXPECT_TRUE(has_line("CMD>\x01PT Error : Trim value is not valid.")) << dump();
  EXPECT_EQ(bench.mcu.peek(0xFFAF), 0xFF);
}

TEST_F(TrimSerialTest, ProgramSerialNumberWritesTheNumberAndCountsTheFileOn) {
  const std::string serial = write("board.ser", "030000FF80393030393030393930");
  EXPECT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n" + erase() + "CS " + serial + "\nPS\nQU\n"), 0)
      << dump();
  EXPECT_TRUE(has_line("Programming serial number 009 at address $0000FF80 Success.")) << dump();
  EXPECT_EQ(bench.ram(0xFF80, 3), (target_testing::Bytes{0x30, 0x30, 0x39}));
  EXPECT_EQ(contents(serial), "030000FF80393030393130393030");
}

TEST_F(TrimSerialTest, AReversedNumberIsStoredLastByteFirst) {
  const std::string serial = write("board.ser", "020000FF90FF12FFFF34FFL");
  EXPECT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n" + erase() + "CS " + serial + "\nPS\nQU\n"), 0)
      << dump();
  EXPECT_EQ(bench.ram(0xFF90, 2), (target_testing::Bytes{0x34, 0x12}));
  EXPECT_EQ(contents(serial), "020000FF90FF12FFFF35FFL");
}

// The serial file's address is the device's whatever the CM base: the number goes there and is
// read back there, and the application programmed around it stays as it was. The application's
// bytes lie at device 9030, which is the object address FF80 under base 8000.
TEST_F(TrimSerialTest, PsProgramsTheNumberAtTheFilesDeviceAddressWhateverTheBase) {
  const std::map<std::string, std::uint16_t> application_at{{"10B0", 0x9030}, {"8000", 0xFF80}, {"0000", 0x7F80}};
  for (const auto& [base, object_address] : application_at) {
    SCOPED_TRACE(base);
    const std::string serial = write("board.ser", "030000FF80393030393030393930");
    const std::string application = object_file(
        "application.s19", {{object_address, 0x45}, {static_cast<std::uint16_t>(object_address + 1), 0x80},
                            {static_cast<std::uint16_t>(object_address + 2), 0x00}});
    bench.mcu.poke(bench.mcu.config().nvopt, 0xFE);
    const std::string script = "CM " + algorithm("SIM60_BYTE.S8P") + " " + base + "\nSS " + application +
                               "\nEM\nPM\nVM\nCS " + serial + "\nPS\nVM\n";
    EXPECT_EQ(run_script(script), 0) << dump();
    EXPECT_TRUE(has_line("Programming serial number 009 at address $0000FF80 Success.")) << dump();
    EXPECT_EQ(bench.ram(0xFF80, 3), (target_testing::Bytes{0x30, 0x30, 0x39}));
    EXPECT_EQ(bench.ram(0x9030, 3), (target_testing::Bytes{0x45, 0x80, 0x00})) << "the application as programmed";
    EXPECT_EQ(contents(serial), "030000FF80393030393130393030");
  }
}

// The number's writing began: whatever the read-back finds, the board may carry it, or part of
// it, and the next board gets the next number.
TEST_F(TrimSerialTest, ANumberThatDoesNotReadBackEndsWith56AndIsSpent) {
  const std::string serial = write("board.ser", "010000FF80393130");
  ASSERT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n" + erase() + "QU\n"), 0) << dump();
  // 0x31 cannot be programmed over 0x30 without an erase.
  bench.mcu.poke(0xFF80, 0x30);
  EXPECT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\nCS " + serial + "\nPS\n"), 56) << dump();
  EXPECT_TRUE(has_line("Programming serial number 1 at address $0000FF80 Failed.")) << dump();
  EXPECT_EQ(contents(serial), "010000FF80393230");
}

// The last number has no next one to reserve: handing it out would repeat it at the next run.
TEST_F(TrimSerialTest, TheLastNumberEndsWith55BeforeItIsProgrammedAndLeavesTheFile) {
  const std::string text = "020000FF80393930393930";
  const std::string serial = write("board.ser", text);
  EXPECT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n" + erase() + "CS " + serial + "\nPS\n"), 55)
      << dump();
  EXPECT_EQ(bench.ram(0xFF80, 2), (target_testing::Bytes{0xFF, 0xFF}));
  EXPECT_TRUE(has_line("Error - Can NOT update Serial Number.")) << dump();
  EXPECT_EQ(contents(serial), text);
}

// PS with each of its steps recorded with what the serial-number file held then; `act` may
// interfere at a step.
class SerialStepsTest : public TrimSerialTest {
 protected:
  SerialStepsTest() {
    watching = this;
    serial_state().watcher = [](SerialStep step) {
      watching->seen.emplace_back(step, watching->contents(watching->serial));
      if (watching->act) watching->act(step);
    };
  }
  ~SerialStepsTest() override { watching = nullptr; }

  std::int32_t program(const std::string& file) {
    return run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n" + erase() + "CS " + file + "\nPS\n");
  }

  static inline SerialStepsTest* watching = nullptr;
  std::string serial = write("board.ser", "030000FF80393030393030393930");
  std::vector<std::pair<SerialStep, std::string>> seen;
  std::function<void(SerialStep)> act;
};

constexpr const char* number_009 = "030000FF80393030393030393930";
constexpr const char* number_010 = "030000FF80393030393130393030";

TEST_F(SerialStepsTest, TheFileNamesTheNextNumberBeforeTheNumberReachesTheDevice) {
  EXPECT_EQ(program(serial), 0) << dump();
  const std::vector<std::pair<SerialStep, std::string>> expected{{SerialStep::read, number_009},
                                                                  {SerialStep::reserved, number_010},
                                                                  {SerialStep::programmed, number_010},
                                                                  {SerialStep::read_back, number_010},
                                                                  {SerialStep::finished, number_010}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(has_line("Programming serial number 009 at address $0000FF80 Success.")) << dump();
}

// A number whose writing began is spent whatever its read-back finds, none of its bytes as written
// (the board took none of it, or a byte the programming could not change reads back alike) or some
// of them (the first two digits were on the board already); 56 all the same.
TEST_F(SerialStepsTest, ANumberWhoseReadBackFailsIsSpentWhateverItFinds) {
  const struct {
    std::vector<std::uint16_t> addresses;
    std::uint8_t held;
  } boards[] = {{{0xFF80, 0xFF81, 0xFF82}, 0x00}, {{0xFF82}, 0x30}};
  for (const auto& board : boards) {
    SCOPED_TRACE(board.addresses.size());
    write("board.ser", number_009);
    ASSERT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n" + erase() + "QU\n"), 0) << dump();
    for (const std::uint16_t address : board.addresses) bench.mcu.poke(address, board.held);
    seen.clear();
    EXPECT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\nCS " + serial + "\nPS\n"), 56) << dump();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(SerialStep::programmed, std::string(number_010)));
    EXPECT_EQ(contents(serial), number_010);
  }
}

// A failure that ends the script once the programming has begun (here the interface stops
// answering as the number is read back) may have left the number on the board: it is spent, and
// a line says so. One before the program routine first runs left the board without it: the next
// board gets it.
TEST_F(SerialStepsTest, ANumberWhoseProgrammingEndsTheScriptIsSpent) {
  const struct {
    SerialStep lost_at;
    SerialStep last;
    const char* file;
    std::string line;
  } cases[] = {
      {SerialStep::programmed, SerialStep::programmed, number_010,
       "Serial number 009 may be on the board, whole or in part: its writing had begun. It is not given out again."},
      {SerialStep::reserved, SerialStep::given_back, number_009, "Serial number 009 was not written to the board."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file = write("lost.ser", number_009);
    seen.clear();
    act = [this, &c](SerialStep step) {
      if (step == c.lost_at) bench.pod().set_link_lost(true);
    };
    EXPECT_EQ(program(file), 45) << dump();
    bench.pod().set_link_lost(false);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, c.last);
    EXPECT_EQ(contents(file), c.file);
    EXPECT_TRUE(has_line(c.line)) << dump();
  }
}

// A cancel once the number is reserved, before it is written: "Canceled by user." on a line of its
// own, then that the board does not carry the number, which the file gives to the next board.
TEST_F(SerialStepsTest, ACancelBeforeTheNumberIsWrittenSaysTheBoardHasNone) {
  act = [](SerialStep step) {
    if (step == SerialStep::reserved) run_state().abort_flag = true;
  };
  EXPECT_EQ(program(serial), 1) << dump();
  const std::vector<std::string> all = lines();
  const auto cancel = std::find(all.begin(), all.end(), "Canceled by user.");
  ASSERT_NE(cancel, all.end()) << dump();
  ASSERT_NE(cancel, all.begin());
  EXPECT_EQ(*(cancel - 1), "Programming serial number 009 at address $0000FF80") << dump();
  ASSERT_LT(cancel + 2, all.end());
  EXPECT_EQ(*(cancel + 1), "Serial number 009 was not written to the board.") << dump();
  EXPECT_EQ(*(cancel + 2), "ERROR 1 during script!") << dump();
  EXPECT_EQ(contents(serial), number_009);
  EXPECT_EQ(bench.ram(0xFF80, 3), (target_testing::Bytes{0xFF, 0xFF, 0xFF}));
}

// Only this run's own reservation is given back: a file that another hand has changed meanwhile
// keeps what it holds. (Here the interface stops answering before the number is written.)
TEST_F(SerialStepsTest, AGiveBackLeavesAFileThatNoLongerHoldsThisRunsReservation) {
  static constexpr const char* other = "030000FF80393030393530393030";
  act = [this](SerialStep step) {
    if (step != SerialStep::reserved) return;
    std::ofstream(serial, std::ios::binary) << other;
    bench.pod().set_link_lost(true);
  };
  EXPECT_EQ(program(serial), 45) << dump();
  bench.pod().set_link_lost(false);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, SerialStep::reserved);
  EXPECT_EQ(contents(serial), other);
}

// The reservation and the giving back both rewrite the file: one that cannot be rewritten is
// an input/output failure of the run before anything is programmed. A name with a NUL is never
// taken cut at it (that is another file's name): CS refuses it with 16.
TEST_F(SerialStepsTest, AFileThatCannotBeRewrittenIsRefusedBeforeAnythingIsProgrammed) {
  const std::string read_only = write("read-only.ser", number_009);
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_read);
  for (const std::string& file : {read_only, serial + std::string(1, '\0') + ".old"}) {
    SCOPED_TRACE(file);
    seen.clear();
    if (file == read_only) {
      EXPECT_THROW(program(file), std::runtime_error);
    } else {
      EXPECT_EQ(program(file), 16) << dump();
    }
    EXPECT_EQ(bench.ram(0xFF80, 3), (target_testing::Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(contents(file.c_str()), number_009);
    EXPECT_LE(seen.size(), 1u) << "nothing reserved";
  }
}

// A number PS cannot program whole is refused before it is counted on or anything is written:
// past the module's end, past the address space's end, where the bytes would wrap, and into a
// preserved range (FFB0-FFBF), which the programming passes over.
TEST_F(SerialStepsTest, ANumberThatDoesNotLieWholeInTheModuleIsRefusedBeforeItIsReserved) {
  struct Case {
    const char* number;
    const char* line;
    bool preserve = false;
  };
  const Case cases[] = {
      {"040000FFFEFF0000FF0000FF0000FF0000", "Error - Serial number bytes $0000FFFE-$00010001 do not all lie in the module."},
      {"01FFFFFFFFFF0000", "Error - Serial number bytes $FFFFFFFF-$FFFFFFFF do not all lie in the module."},
      {"02FFFFFFFFFF0000FF0000", "Error - Serial number bytes $FFFFFFFF-$100000000 do not all lie in the module."},
      {"0200001000FF0000FF0000", "Error - Serial number bytes $00001000-$00001001 do not all lie in the module."},
      {"020000FFAFFF0000FF0000", "Error - Serial number bytes $0000FFAF-$0000FFB0 reach into a preserved range.", true},
      {"020000FFB4FF0000FF0000", "Error - Serial number bytes $0000FFB4-$0000FFB5 reach into a preserved range.", true},
      {"020000FFBFFF0000FF0000", "Error - Serial number bytes $0000FFBF-$0000FFC0 reach into a preserved range.", true},
  };
  const std::string production = "CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n";
  const std::string preserve = choose("SIM60_PRESERVE.S8P");
  ASSERT_EQ(run_script(production + erase() + "QU\n"), 0) << dump();
  const target_testing::Bytes top = bench.ram(0xFFAF, 0x51);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    seen.clear();
    const std::string file = write("outside.ser", c.number);
    EXPECT_EQ(run_script((c.preserve ? preserve : production) + "CS " + file + "\nPS\n"), 65) << dump();
    EXPECT_TRUE(has_line(c.line)) << dump();
    EXPECT_EQ(contents(file), c.number);
    EXPECT_EQ(seen.size(), 1u) << "read, nothing reserved";
    EXPECT_EQ(bench.ram(0xFFAF, 0x51), top);
  }
}

// A board must not pass without its number.
TEST_F(TrimSerialTest, ProgramSerialNumberWithoutAFileEndsWith16) {
  EXPECT_EQ(run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\nPS\nQU\n"), 16) << dump();
  EXPECT_TRUE(has_line("Error - No serial number file chosen: PS needs a CS before it.")) << dump();
  EXPECT_EQ(bench.mcu.peek(0xFF80), 0xFF);
}

}  // namespace
}  // namespace vx::programmer
