// The programmer as CQUILLHCS08 runs it on the simulated bench VX_SIM names, the first interface's
// wire log kept. When the script has ended it tells on stderr what VX_TEST_REPORT asks for:
//   blocks  each program block written into the algorithm's RAM buffer, as its length
//           ("blocks: 256 256"; a block goes out as one block write, or as byte writes to
//           consecutive addresses), then the first block's bytes 4 to 10 ("first: ...");
//   reads   the byte reads and the block reads of the device's first kilobyte at 0x8000.
// It ends with the programmer's exit code.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interface/byte_protocol.h"
#include "programmer/script/current_run.h"
#include "programmer/startup/main_block.h"
#include "programmer/engine/module_state.h"
#include "sim/simulated_world.h"

namespace {

void report_blocks(const std::vector<vx::sim::WireRecord>& wire) {
  const std::uint32_t buffer = vx::programmer::module_state().entries[vx::programmer::entry::ram_buffer];
  std::vector<std::size_t> lengths;
  std::vector<std::uint8_t> first_block;
  bool in_block = false;
  for (const vx::sim::WireRecord& record : wire) {
    const std::vector<std::uint8_t>& c = record.command;
    const auto address = [&c] { return static_cast<std::uint32_t>(c[1] << 8 | c[2]); };
    // The block write names the address before its first byte.
    if (c.size() > 4 && c[0] == 7 && c[1] == 4 && static_cast<std::uint32_t>(c[2] << 8 | c[3]) + 1 == buffer) {
      lengths.push_back(c.size() - 4);
      if (lengths.size() == 1) first_block.assign(c.begin() + 4, c.end());
      in_block = false;
    } else if (c.size() == 4 && c[0] == vx::bdc::WRITE_BYTE && address() == buffer) {
      lengths.push_back(1);
      if (lengths.size() == 1) first_block.assign(1, c[3]);
      in_block = true;
    } else if (in_block && c.size() == 4 && c[0] == vx::bdc::WRITE_BYTE && address() == buffer + lengths.back()) {
      if (lengths.size() == 1) first_block.push_back(c[3]);
      ++lengths.back();
    } else {
      in_block = false;
    }
  }
  std::string report = "blocks:";
  for (const std::size_t length : lengths) report += " " + std::to_string(length);
  report += "\nfirst:";
  for (std::size_t i = 4; i < 11 && i < first_block.size(); ++i) report += " " + std::to_string(first_block[i]);
  std::fprintf(stderr, "%s\n", report.c_str());
}

void report_reads(const std::vector<vx::sim::WireRecord>& wire) {
  std::size_t byte_reads = 0, block_reads = 0;
  const auto in_line = [](std::uint32_t address) { return address >= 0x8000 && address < 0x8400; };
  for (const vx::sim::WireRecord& record : wire) {
    const std::vector<std::uint8_t>& c = record.command;
    if (c.size() == 3 && c[0] == vx::bdc::READ_BYTE && in_line(static_cast<std::uint32_t>(c[1] << 8 | c[2]))) ++byte_reads;
    if (c.size() == 6 && c[0] == 7 && c[1] == 5 && in_line(static_cast<std::uint32_t>(c[2] << 8 | c[3]) + 1)) ++block_reads;
  }
  std::fprintf(stderr, "byte reads: %zu, block reads: %zu\n", byte_reads, block_reads);
}

}  // namespace

int main(int argc, char** argv) {
  const vx::sim::SimulationStart simulation = vx::sim::start_simulation_from_environment();
  if (!simulation.world) {
    std::fprintf(stderr, "VX_SIM: %s\n", simulation.error.empty() ? "not set" : simulation.error.c_str());
    return 2;
  }
  vx::sim::Pod& pod = simulation.world->pod(0);
  pod.keep_wire_log(true);
  const int code = vx::programmer::programmer_main_block(std::vector<std::string>(argv + 1, argv + argc));
  const char* report = std::getenv("VX_TEST_REPORT");
  if (report != nullptr && std::string(report) == "reads") {
    report_reads(pod.wire_log());
  } else {
    report_blocks(pod.wire_log());
  }
  return code;
}
