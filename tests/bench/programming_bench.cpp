// Programming speed: a 60 KB image erased, programmed and checked by the target's checksum
// (EM, PM, VC after CM) with the production routines over the simulated WinDriver USB interface,
// at three BDC clocks, set against the protocol floor and the physical floor of the same job;
// then the image verified byte by byte (VM) and the module uploaded (UM) on the same bench, and
// the module uploaded over a stand-alone programmer on a serial line.
// A tool run by `make bench-programming`, not a test.
//
// Reading floor (VM, UM): the command's exchanges that are not reads of the target's memory, as
// the interface's log has them, plus the reads the protocol needs: one block read of 1 KB for each
// 1 KB of the device that holds an address the command reads (528 bytes a block command on USB,
// 96 on a programmer). On the serial line an exchange costs the line's turnaround and its frames'
// bytes at 115200 baud (10 bits a byte), in the simulated time of the run as well as in the floor.
//
// Protocol floor: the job with nothing but what the protocol makes the programmer do. The
// exchanges are those the programmer really sends, read from the interface's log of the frames
// it took; only the polls while a routine runs are replaced by the polls the routine's own time
// needs. Per program block that is the security re-read, the block frames, the parameter and
// register writes, RESUME, the polls and the register reads.
//   floor = sum over exchanges e but polls:  exchange(e)
//         + sum over routine runs r:         max(1, ceil(time(r) / exchange(poll))) * exchange(poll)
//         + the programmer's own waits (CM's resets and settling, the flash command waits)
//   exchange(e) = round_trip + frames(e) + bdc(e) / BDC clock
//   frames(e)   = the frame out and the frame back (256 or 1280 bytes each) in 64-byte packets
//                 at 12 Mbit/s
//   bdc(e)      = 272 BDC cycles a byte of a block transfer; 16 a bit of any other background
//                 command, the bytes the target sends back included
//   time(r)     = program block of n bytes: 9 + 4 (n - 1) flash cycles (burst); module erase:
//                 20000 flash cycles; the flash clock is the bus clock over FCDIV's prescaler;
//                 VC's checksum routine: 51 bus cycles a byte, 8 a bit, 2 more a carry of the CRC;
//                 any other routine 0 (its one poll)
// Physical floor: mass erase 100 ms + every byte moved at 272 BDC cycles + burst programming at
// 20 us a byte.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>

#include "platform/clock.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/program_pipeline.h"
#include "programmer/production_bench.h"
#include "programmer/script/current_run.h"
#include "sim/hcs08/bdc.h"
#include "sim/hcs08/flash_controller.h"
#include "sim/usb/usb_time.h"

namespace vx::test {
namespace {

using Image = std::map<std::uint16_t, std::uint8_t>;

constexpr double mass_erase_s = 0.100;
constexpr double bdc_cycles_per_byte = 272;
constexpr double burst_program_s_per_byte = 20e-6;

constexpr double round_trip_s = 1e-3;
constexpr double bdc_cycles_per_bit = 16;
constexpr std::size_t short_payload = 252, short_frame = 256, long_frame = 1280;
constexpr std::uint8_t interface_command = 7, block_write = 4, block_read = 5;

// The serial line of a stand-alone programmer: its turnaround (the production bench sees about
// 3 ms a byte read, frames included) and its bits a byte.
constexpr double serial_round_trip_s = 2e-3, serial_bits_per_s = 115200, serial_bits_per_byte = 10;
constexpr std::uint32_t cache_line = 1024;
constexpr std::uint16_t usb_read_block = 528, programmer_read_block = 96;

// The checksum routine's bus cycles: per byte outside its bit loop, per bit, per carry.
constexpr double crc_cycles_per_byte = 51, crc_cycles_per_bit = 8, crc_cycles_per_carry = 2;

struct Measurement {
  std::int32_t result = -1;
  double simulated_s = 0;
  double protocol_floor_s = 0;
  double host_cpu_s = 0;
  std::uint64_t transfers = 0;
  std::size_t bytes = 0;
  // Program blocks, and the exchanges of one in the middle of the image with its polls.
  std::size_t blocks = 0;
  std::map<std::string, std::size_t> block_exchanges;
  std::size_t block_polls = 0;
  std::size_t block_polls_needed = 0;
};

// Every module byte below the option bytes, and NVOPT left unsecured.
Image sixty_kilobytes() {
  Image image;
  const auto fill = [&image](std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t a = first; a <= last; ++a) image[static_cast<std::uint16_t>(a)] = static_cast<std::uint8_t>(a * 7 + (a >> 8));
  };
  fill(0x10B0, 0x17FF);
  fill(0x1960, 0xFFAF);
  image[0xFFBF] = 0xFE;
  return image;
}

// Bus cycles of the checksum routine over the image's run from `first` on.
double crc_cycles(const Image& image, std::uint16_t first) {
  double cycles = 0;
  std::uint8_t crc = 0;
  for (auto it = image.find(first); it != image.end() && it->first == first; ++it, ++first) {
    auto a = static_cast<std::uint8_t>(crc ^ it->second);
    cycles += crc_cycles_per_byte + 8 * crc_cycles_per_bit;
    for (int bit = 0; bit < 8; ++bit) {
      const bool carry = (a & 0x80) != 0;
      a = static_cast<std::uint8_t>(a << 1);
      if (carry) {
        a ^= 0x07;
        cycles += crc_cycles_per_carry;
      }
    }
    crc = a;
    if (first == 0xFFFF) break;
  }
  return cycles;
}

// The bus time of the frame that carries a command or an answer.
double frame_s(std::size_t payload) {
  if (payload == 0) return 0;
  return static_cast<double>(sim::usb_bus_ns(payload <= short_payload ? short_frame : long_frame)) / 1e9;
}

// BDC clock cycles an exchange keeps the target's background line busy.
double bdc_cycles(const sim::WireRecord& record) {
  const std::vector<std::uint8_t>& c = record.command;
  if (c.size() >= 2 && c[0] == interface_command && c[1] % 128 == block_write && c.size() > 4) {
    return static_cast<double>(c.size() - 4) * bdc_cycles_per_byte;
  }
  if (c.size() == 6 && c[0] == interface_command && c[1] % 128 == block_read) {
    return static_cast<double>(c[4] << 8 | c[5]) * bdc_cycles_per_byte;
  }
  const std::optional<sim::BdcCommandShape> shape = c.empty() ? std::nullopt : sim::bdc_command_shape(c[0]);
  if (!shape || c[0] == interface_command) return 0;
  return 8 * static_cast<double>(c.size() + shape->target_bytes) * bdc_cycles_per_bit;
}

// The time the programmer spends in its own waits, on top of the simulated clock it forwards to.
class WaitMeter final : public platform::Clock {
 public:
  explicit WaitMeter(sim::SimClock& clock) : clock_(clock), previous_(platform::install_clock(this)) {}
  ~WaitMeter() override { platform::install_clock(previous_); }
  WaitMeter(const WaitMeter&) = delete;
  WaitMeter& operator=(const WaitMeter&) = delete;

  std::uint64_t counter_frequency() override { return clock_.counter_frequency(); }
  std::uint64_t read_counter() override { return clock_.read_counter(); }
  std::uint64_t monotonic_microseconds() override { return clock_.monotonic_microseconds(); }
  void sleep_microseconds(std::uint64_t microseconds) override {
    metered([&] { clock_.sleep_microseconds(microseconds); });
  }
  void spin() override {
    metered([&] { clock_.spin(); });
  }
  void wait_step(std::uint64_t microseconds) override {
    metered([&] { clock_.wait_step(microseconds); });
  }
  void wait_readable(std::span<pollfd> fds, std::optional<std::uint64_t> microseconds) override {
    metered([&] { clock_.wait_readable(fds, microseconds); });
  }
  double waited_s() const { return static_cast<double>(waited_ns_) / 1e9; }

 private:
  template <typename Wait>
  void metered(Wait wait) {
    const std::uint64_t start = clock_.now_nanoseconds();
    wait();
    waited_ns_ += clock_.now_nanoseconds() - start;
  }

  sim::SimClock& clock_;
  platform::Clock* previous_;
  std::uint64_t waited_ns_ = 0;
};

const char* exchange_kind(const std::vector<std::uint8_t>& c) {
  if (c[0] == interface_command && c.size() > 1 && c[1] % 128 == block_write) return "block frames";
  switch (c[0]) {
    case sim::bdc::kReadByte: return "security re-read";
    case sim::bdc::kWriteByte: return "parameter writes";
    case sim::bdc::kWritePc:
    case sim::bdc::kWriteHx:
    case sim::bdc::kWriteSp:
    case sim::bdc::kWriteA:
    case sim::bdc::kWriteCcr: return "register writes";
    case sim::bdc::kGo: return "RESUME";
    case sim::bdc::kReadPc:
    case sim::bdc::kReadHx:
    case sim::bdc::kReadSp:
    case sim::bdc::kReadA:
    case sim::bdc::kReadCcr: return "register reads";
    default: return "other";
  }
}

target_testing::BenchOptions clocked_at(std::uint32_t bdc_hz) {
  target_testing::BenchOptions options;
  options.device.clock.nominal_bus_hz = bdc_hz;
  // The part runs at its nominal clock from reset, and the debug clock is the bus clock.
  options.device.clock.nominal_trim = 2 * options.device.clock.trim_reset;
  return options;
}

// What one exchange costs on the link, its bytes at the BDC clock included.
enum class Link : std::uint8_t { usb, serial };

double serial_line_s(std::size_t command, std::size_t reply) {
  const double out = static_cast<double>(command) + (command + 2 < 256 ? 3 : 5);
  const double back = static_cast<double>(reply) + (reply < 256 ? 1 : 3);
  return serial_round_trip_s + (out + back) * serial_bits_per_byte / serial_bits_per_s;
}

// A read of the target's memory that the reading floor counts itself.
bool reads_memory(const std::vector<std::uint8_t>& c, const std::set<std::uint32_t>& reads) {
  if (c.size() >= 4 && c[0] == interface_command && c[1] % 128 == block_read) return true;
  return c.size() == 3 && c[0] == sim::bdc::kReadByte && reads.contains(static_cast<std::uint32_t>(c[1] << 8 | c[2]));
}

class ProgrammingRun : public ProductionTest {
 public:
  // The floor is counted from the frames the interface took.
  explicit ProgrammingRun(std::uint32_t bdc_hz, Link link = Link::usb)
      : ProductionTest(clocked_at(bdc_hz), link == Link::usb ? target_testing::Medium::windriver
                                                             : target_testing::Medium::serial_programmer),
        link_(link) {
    bench.pod().keep_wire_log(true);
  }
  void TestBody() override {}

  std::string upload_file() const { return write("up.s19", ""); }

  // The device addresses VM reads (the image's) and UM reads (the module's).
  std::set<std::uint32_t> image_reads() const {
    const programmer::ModuleWindow window = programmer::current_module_window(programmer::module_state());
    std::set<std::uint32_t> reads;
    for (const auto& [address, byte] : image_) {
      if (programmer::address_in_module(window, address)) reads.insert(window.device_address(address));
    }
    return reads;
  }
  std::set<std::uint32_t> module_reads() const {
    const programmer::ModuleWindow window = programmer::current_module_window(programmer::module_state());
    std::set<std::uint32_t> reads;
    for (std::int64_t a = window.cm_base; a <= window.window_end(); ++a) {
      const auto address = static_cast<std::int32_t>(a);
      if (programmer::address_in_module(window, address)) reads.insert(window.device_address(address));
    }
    return reads;
  }

  // CM, then the image erased and programmed: the device a reading command finds.
  std::int32_t prepare() {
    return run_script("CM " + algorithm("SIM60_PRODUCTION.S8P") + "\nSS " + object_ + "\nEM\nPM\n");
  }

  // A reading command against its floor: the exchanges that are not memory reads, and the block
  // reads of every 1 KB the command reads in.
  Measurement measure_reading(const std::string& script, const std::set<std::uint32_t>& reads) {
    sim::SimClock& clock = bench.clock();
    Measurement m;
    m.bytes = reads.size();
    const std::size_t first_record = bench.pod().wire_log().size();
    const std::uint64_t start_ns = clock.now_nanoseconds();
    double waited_s = 0;
    const std::clock_t start_cpu = std::clock();
    if (link_ == Link::usb) {
      WaitMeter meter(clock);
      m.result = run_script(script);
      waited_s = meter.waited_s();
    } else {
      // The serial port's threads keep the clock they found: no meter comes between.
      m.result = run_script(script);
    }
    m.host_cpu_s = static_cast<double>(std::clock() - start_cpu) / CLOCKS_PER_SEC;
    m.simulated_s = static_cast<double>(clock.now_nanoseconds() - start_ns) / 1e9;
    if (m.result != 0) std::fputs(dump().c_str(), stderr);
    const double bdc_hz = static_cast<double>(bench.mcu.bdc_clock_hz());
    const auto exchange_s = [&](std::size_t command, std::size_t reply, double cycles) {
      const double line = link_ == Link::usb ? round_trip_s + frame_s(command) + frame_s(reply)
                                             : serial_line_s(command, reply);
      return line + cycles / bdc_hz;
    };
    double floor = waited_s;
    const std::vector<sim::WireRecord>& log = bench.pod().wire_log();
    for (std::size_t i = first_record; i < log.size(); ++i) {
      const sim::WireRecord& r = log[i];
      if (r.command.empty()) continue;
      if (link_ == Link::serial) m.simulated_s += serial_line_s(r.command.size(), r.reply.size());
      if (r.command[0] == interface_command && r.command.size() >= 2 && r.command[1] % 128 == block_read) ++m.transfers;
      if (reads_memory(r.command, reads)) continue;
      floor += exchange_s(r.command.size(), r.reply.size(), bdc_cycles(r));
    }
    std::set<std::uint32_t> lines;
    for (const std::uint32_t address : reads) lines.insert(address / cache_line);
    const std::uint32_t block = link_ == Link::usb ? usb_read_block : programmer_read_block;
    for (std::size_t line = 0; line < lines.size(); ++line) {
      for (std::uint32_t left = cache_line; left > 0;) {
        const std::uint32_t size = std::min(left, block);
        floor += exchange_s(6, 1 + size, size * bdc_cycles_per_byte);
        left -= size;
      }
    }
    m.blocks = lines.size();
    m.protocol_floor_s = floor;
    return m;
  }

  Measurement measure() {
    const Image& image = image_;
    const std::string script = "CM " + algorithm("SIM60_PRODUCTION.S8P") + "\nSS " + object_ + "\nEM\nPM\nVC\n";
    sim::SimClock& clock = bench.clock();
    sim::SimUsbBus& usb = bench.usb()->usb;
    Measurement m;
    m.bytes = image.size();
    const std::size_t first_record = bench.pod().wire_log().size();
    const std::uint64_t start_ns = clock.now_nanoseconds();
    const std::uint64_t start_transfers = usb.transfers();
    double waited_s = 0;
    const std::clock_t start_cpu = std::clock();
    {
      WaitMeter meter(clock);
      m.result = run_script(script);
      waited_s = meter.waited_s();
    }
    m.host_cpu_s = static_cast<double>(std::clock() - start_cpu) / CLOCKS_PER_SEC;
    m.transfers = usb.transfers() - start_transfers;
    m.simulated_s = static_cast<double>(clock.now_nanoseconds() - start_ns) / 1e9;
    if (m.result != 0) std::fputs(dump().c_str(), stderr);
    m.protocol_floor_s = waited_s + exchanges_floor(image, first_record, m);
    return m;
  }

 private:
  // The exchanges of the job from the frame log, polls as the routines' time needs them.
  double exchanges_floor(const Image& image, std::size_t first_record, Measurement& m) {
    const programmer::ModuleState& module = programmer::module_state();
    const std::uint32_t program_routine = module.entries[programmer::entry::program_byte];
    const std::uint32_t erase_routine = module.entries[programmer::entry::erase_module];
    const std::uint32_t crc_routine = module.entries[programmer::entry::ram_buffer];
    const std::uint32_t length_high =
        module.entries[programmer::entry::parameter_block] + programmer::parameter::length;
    const double bdc_hz = static_cast<double>(bench.mcu.bdc_clock_hz());
    const double bus_hz = static_cast<double>(bench.mcu.bus_clock_hz());
    const std::uint8_t fcdiv = bench.mcu.peek(bench.mcu.config().flash_registers + sim::flash::kFcdiv);
    const double prescaler = ((fcdiv & 0x3F) + 1) * ((fcdiv & sim::flash::kPrdiv8) != 0 ? 8 : 1);
    const double flash_cycle_s = prescaler / bus_hz;
    const auto exchange_s = [&](const sim::WireRecord& r) {
      return round_trip_s + frame_s(r.command.size()) + frame_s(r.reply.size()) + bdc_cycles(r) / bdc_hz;
    };

    const std::vector<sim::WireRecord>& log = bench.pod().wire_log();
    double floor = 0;
    std::uint16_t pc = 0, hx = 0, length = 0;
    bool running = false;
    double routine_s = 0;
    std::size_t polls = 0;
    std::map<std::string, std::size_t> block;
    for (std::size_t i = first_record; i < log.size(); ++i) {
      const sim::WireRecord& r = log[i];
      const std::vector<std::uint8_t>& c = r.command;
      if (c.empty()) continue;
      if (running && c[0] == sim::bdc::kReadStatus) {
        ++polls;
        const bool stopped = r.reply.size() >= 2 && (r.reply[1] & sim::bdc::kBdmact) != 0;
        if (!stopped) continue;
        const double needed = std::max(1.0, std::ceil(routine_s / exchange_s(r)));
        floor += needed * exchange_s(r);
        running = false;
        if (pc == program_routine && ++m.blocks == image.size() / 2 / programmer::ProgramPipeline::hard_block_cap) {
          m.block_exchanges = block;
          m.block_polls = polls;
          m.block_polls_needed = static_cast<std::size_t>(needed);
        }
        block.clear();
        continue;
      }
      floor += exchange_s(r);
      ++block[exchange_kind(c)];
      if (c[0] == sim::bdc::kWritePc && c.size() == 3) pc = static_cast<std::uint16_t>(c[1] << 8 | c[2]);
      if (c[0] == sim::bdc::kWriteHx && c.size() == 3) hx = static_cast<std::uint16_t>(c[1] << 8 | c[2]);
      if (c[0] == sim::bdc::kWriteByte && c.size() == 4) {
        const std::uint32_t address = static_cast<std::uint32_t>(c[1] << 8 | c[2]);
        if (address == length_high) length = static_cast<std::uint16_t>(c[3] << 8 | (length & 0x00FF));
        if (address == length_high + 1) length = static_cast<std::uint16_t>((length & 0xFF00) | c[3]);
      }
      if (c[0] == sim::bdc::kGo) {
        running = true;
        polls = 0;
        routine_s = 0;
        if (pc == program_routine) {
          routine_s = (sim::flash::kByteProgramCycles + sim::flash::kBurstCycles * (length - 1.0)) * flash_cycle_s;
        } else if (pc == erase_routine) {
          routine_s = sim::flash::kMassEraseCycles * flash_cycle_s;
        } else if (pc == crc_routine) {
          routine_s = crc_cycles(image, hx) / bus_hz;
        }
      }
    }
    return floor;
  }

  Link link_;
  Image image_ = sixty_kilobytes();
  std::string object_ = object_file("image.s19", image_);
};

}  // namespace
}  // namespace vx::test

namespace {

void print_reading(const char* link, std::uint32_t hz, const char* job, const vx::test::Measurement& m) {
  std::printf("%-10s %3u MHz   %-4s %6d %12.3f %14.3f %9.2f %8zu %11zu %12llu %7.2f\n", link, hz / 1'000'000, job,
              m.result, m.simulated_s, m.protocol_floor_s, m.simulated_s / m.protocol_floor_s, m.bytes, m.blocks,
              static_cast<unsigned long long>(m.transfers), m.host_cpu_s);
}

}  // namespace

int main() {
  std::printf("60 KB image over the simulated WinDriver USB interface: CM, EM, PM, VC (checksum verify)\n\n");
  std::printf("%-9s %6s %12s %14s %14s %9s %9s %8s %7s\n", "BDC clock", "result", "duration (s)", "protocol (s)",
              "physical (s)", "/protocol", "/physical", "USB/KiB", "CPU (s)");
  int failures = 0;
  vx::test::Measurement last;
  std::vector<std::pair<std::uint32_t, std::pair<vx::test::Measurement, vx::test::Measurement>>> readings;
  for (const std::uint32_t hz : {4'000'000u, 8'000'000u, 20'000'000u}) {
    vx::test::ProgrammingRun run(hz);
    const vx::test::Measurement m = run.measure();
    const double bytes = static_cast<double>(m.bytes);
    const double physical = vx::test::mass_erase_s + bytes * vx::test::bdc_cycles_per_byte / hz +
                            bytes * vx::test::burst_program_s_per_byte;
    std::printf("%3u MHz   %6d %12.3f %14.3f %14.3f %9.2f %9.2f %8.1f %7.2f\n", hz / 1'000'000, m.result,
                m.simulated_s, m.protocol_floor_s, physical, m.simulated_s / m.protocol_floor_s,
                m.simulated_s / physical, static_cast<double>(m.transfers) / (bytes / 1024), m.host_cpu_s);
    if (m.result != 0) ++failures;
    last = m;
    const vx::test::Measurement vm = run.measure_reading("VM\n", run.image_reads());
    const vx::test::Measurement um = run.measure_reading("UM " + run.upload_file() + "\n", run.module_reads());
    if (vm.result != 0 || um.result != 0) ++failures;
    readings.push_back({hz, {vm, um}});
  }
  std::printf("\n%zu program blocks; the exchanges of one in the middle at 20 MHz:", last.blocks);
  for (const auto& [kind, count] : last.block_exchanges) std::printf(" %zu %s,", count, kind.c_str());
  std::printf(" %zu polls (its routine's time needs %zu)\n", last.block_polls, last.block_polls_needed);
  std::printf("protocol floor: the exchanges the programmer makes at a 1 ms round trip plus 64-byte packets at\n"
              "12 Mbit/s, polls only as long as each routine runs, block bytes at 272 BDC cycles, and its own waits\n");
  std::printf("physical floor: mass erase 100 ms + every byte moved at 272 BDC cycles + burst programming at\n"
              "20 us a byte\n");

  std::printf("\nReading the device back after PM: VM (the image) and UM (the module)\n\n");
  std::printf("%-10s %-9s %-4s %6s %12s %14s %9s %8s %11s %12s %7s\n", "link", "BDC clock", "job", "result",
              "duration (s)", "protocol (s)", "/protocol", "bytes", "1 KB lines", "block reads", "CPU (s)");
  for (const auto& [hz, pair] : readings) {
    print_reading("USB", hz, "VM", pair.first);
    print_reading("USB", hz, "UM", pair.second);
  }
  for (const std::uint32_t hz : {4'000'000u, 8'000'000u, 20'000'000u}) {
    vx::test::ProgrammingRun run(hz, vx::test::Link::serial);
    if (run.prepare() != 0) ++failures;
    const vx::test::Measurement um = run.measure_reading("UM " + run.upload_file() + "\n", run.module_reads());
    if (um.result != 0) ++failures;
    print_reading("serial", hz, "UM", um);
  }
  std::printf("reading floor: the exchanges that are not memory reads, and one 1 KB block read (528-byte block\n"
              "commands on USB, 96 on the programmer) for each 1 KB holding an address read; the serial line\n"
              "turns around in 2 ms and moves 11520 bytes a second\n");
  return failures == 0 ? 0 : 1;
}
