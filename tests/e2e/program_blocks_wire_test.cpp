#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "programmer_run.h"

namespace vx::test {
namespace {

// The programmer run against the example bench by a host that keeps the interface's wire log, so
// that the log shows each program block as one block write into the routine's RAM buffer. It runs
// from a program folder of its own, where its run saves its settings.
class ProgramBlocksOnTheWire : public ::testing::Test {
 protected:
  // The byte algorithm with keyword lines put in front of it (its CRC then only warns).
  std::string algorithm_with(const std::string& source, const std::string& keywords) const {
    std::ifstream file(std::string(VX_ALGORITHMS) + "/" + source, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    return install.write("VARIANT.S8P", keywords + text);
  }

  std::string object_file(const std::string& text) const { return install.write("object.s19", text); }

  // The host's report ("blocks" or "reads", see the host) of a run of the script; the run must end 0.
  std::string report(const std::string& what, const std::string& script) const {
    std::vector<std::string> environment = install.environment();
    environment.push_back("VX_TEST_REPORT=" + what);
    ChildProcess child(install.program(), {"NOSCAN", install.write("script.cfg", script), "USB1"}, environment);
    EXPECT_EQ(child.wait_for_exit(), 0) << child.output() << child.errors();
    return child.errors();
  }

  // The lengths of the block writes into the RAM buffer while EM, PM and VM ran, then the first
  // block's bytes 4 to 10.
  std::string program_blocks(const std::string& algorithm, const std::string& object) const {
    return report("blocks", "CM " + algorithm + " 10B0\nSS " + object + "\nEM\nPM\nVM\n");
  }

  ProgrammerInstall install{VX_PROGRAM_BLOCKS_HOST};
};

TEST_F(ProgramBlocksOnTheWire, BlockingMaskMakesOneWholeUnit) {
  const std::string algorithm = algorithm_with("SIM60_BYTE.S8P", "BLOCKING_MASK=0000003F/\r\n");
  const std::string object = object_file("S1088005A1A2A3A4A5CC\r\n");
  // Around the five object bytes the unit holds the erased device bytes.
  const std::string blocks = program_blocks(algorithm, object);
  EXPECT_NE(blocks.find("blocks: 64\nfirst: 255 161 162 163 164 165 255\n"), std::string::npos) << blocks;
}

// The padding of a blocking unit comes from the read cache: one fill of its kilobyte (528 and 496
// bytes on the USB interface), no byte reads.
TEST_F(ProgramBlocksOnTheWire, PaddingBytesComeInOneBlockReadPerCacheLine) {
  const std::string algorithm = algorithm_with("SIM60_BYTE.S8P", "BLOCKING_MASK=0000003F/\r\n");
  const std::string object = object_file("S1088005A1A2A3A4A5CC\r\n");
  const std::string reads = report("reads", "CM " + algorithm + " 10B0\nSS " + object + "\nEM\nPM\n");
  EXPECT_NE(reads.find("byte reads: 0, block reads: 2\n"), std::string::npos) << reads;
}

TEST_F(ProgramBlocksOnTheWire, BoundaryMaskSplitsAcrossThePageBoundary) {
  const std::string algorithm = algorithm_with("SIM60_BYTE.S8P", "BOUNDARY_MASK=FFFFFF00/\r\n");
  std::string records;
  for (const char* line : {"S11380F0", "S1138100"}) {
    records += line;
    for (int i = 0; i < 16; ++i) records += "5A";
    records += "00\r\n";
  }
  const std::string blocks = program_blocks(algorithm, object_file(records));
  EXPECT_NE(blocks.find("blocks: 16 16\n"), std::string::npos) << blocks;
}

TEST_F(ProgramBlocksOnTheWire, RamBufferSplitsAContiguousThousandBytes) {
  const std::string algorithm = std::string(VX_ALGORITHMS) + "/SIM60_BUFFER256.S8P";
  const std::string object = std::string(VX_PROGRAMMING_FIXTURES) + "/pattern.s19";
  const std::string blocks = program_blocks(algorithm, object);
  EXPECT_NE(blocks.find("blocks: 256 256 256 232\n"), std::string::npos) << blocks;
}

}  // namespace
}  // namespace vx::test
