#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "srecord_lines.h"
#include "tests/loaders/elf_image_builder.h"
#include "tests/loaders/ieee695_writer.h"

// Files made to cost far more than their size, programmed as a production script would: each one
// ends with its result, within a bounded time on one core and a peak memory of 64 MB and 16 times
// the file's size.
namespace vx::test {
namespace {

namespace fs = std::filesystem;
using FileBytes = std::vector<std::uint8_t>;

constexpr std::size_t megabytes_5 = 5'000'000;

// The measured bounds hold for an optimised build: a sanitizer or an unoptimised build takes
// memory and time of its own.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool bounds_measured = false;
#else
constexpr bool bounds_measured = true;
#endif
// Time is judged on the processor time the program took, not the wall clock of a loaded machine;
// a program past this much processor time is stopped.
constexpr double most_seconds = 2.0;
constexpr rlim_t stopped_after_seconds = 60;

FileBytes ieee695_module(const FileBytes& data) {
  using namespace loaders::test_support::ieee695_writer;
  Module module;
  module.data = data + module_end();
  return module.build();
}

FileBytes ieee695_repeats(int count, std::uint32_t address, std::uint32_t repeat, const FileBytes& run) {
  using namespace loaders::test_support::ieee695_writer;
  FileBytes data;
  for (int i = 0; i < count; ++i) data += asp(address) + re(repeat) + ld(run);
  return ieee695_module(data);
}

FileBytes counting(std::size_t count, std::uint8_t first = 0) {
  FileBytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// The lines over and over until the file holds about `size` bytes.
FileBytes lines_repeated(const std::vector<std::string>& lines, std::size_t size) {
  std::string once;
  for (const std::string& line : lines) once += line;
  std::string text;
  text.reserve(size + once.size());
  while (text.size() < size) text += once;
  return FileBytes(text.begin(), text.end());
}

// A file of 32-byte records at new addresses, from 0x100000 on, past every module.
FileBytes distinct_records(std::size_t size) {
  std::string text;
  text.reserve(size + 128);
  for (std::uint32_t i = 0; text.size() < size; ++i) {
    text += srecord_line(0x100000 + 32 * i, counting(32, static_cast<std::uint8_t>(i)), "\r\n", '2');
  }
  return FileBytes(text.begin(), text.end());
}

// Records of 1 to 250 bytes at scattered addresses of C000-EE05, each byte its address's low
// byte: they agree where they overlap, and together cover each address many times over.
FileBytes overlapping_records(std::size_t size) {
  std::string text;
  text.reserve(size + 600);
  std::uint32_t seed = 1;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  while (text.size() < size) {
    const std::uint32_t length = 1 + next() % 250;
    const std::uint32_t address = 0xC000 + next() % (0xEE06 - 0xC000 - length + 1);
    FileBytes data(length);
    for (std::uint32_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(address + i);
    text += srecord_line(address, data);
  }
  return FileBytes(text.begin(), text.end());
}

// A big-endian HCS08 executable with 16 bytes at 0xC000 and the given debug sections.
FileBytes elf_with_debug_information(const FileBytes& abbreviations, const FileBytes& information) {
  loaders::test_support::ElfImageBuilder elf = loaders::test_support::simple_elf(0xC000, counting(16, 0x40));
  elf.sections.push_back({".debug_abbrev", abbreviations});
  elf.sections.push_back({".debug_info", information});
  return elf.build();
}

// A compile unit (its producer a string, with children) and a variable of no attributes.
const FileBytes two_abbreviations{1, 0x11, 1, 0x25, 0x08, 0, 0, 2, 0x34, 0, 0, 0, 0};

FileBytes debug_unit(const FileBytes& entries) {
  const auto length = static_cast<std::uint32_t>(2 + 4 + 1 + entries.size());
  FileBytes unit{static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
             static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 2, 0, 0, 0, 0, 2};
  unit.insert(unit.end(), entries.begin(), entries.end());
  return unit;
}

// A big-endian HCS08 executable with 16 bytes at 0xC000 and the given sections.
FileBytes elf_with_sections(const std::vector<std::pair<std::string, FileBytes>>& sections) {
  loaders::test_support::ElfImageBuilder elf = loaders::test_support::simple_elf(0xC000, counting(16, 0x40));
  for (const auto& [name, bytes] : sections) elf.sections.push_back({name, bytes});
  return elf.build();
}

// .debug_str of one-letter strings up to the size, after the empty string at its start.
FileBytes short_strings(std::size_t size) {
  FileBytes strings{0};
  while (strings.size() < size) strings.insert(strings.end(), {'a', 0});
  return elf_with_sections({{".debug_str", strings}});
}

// A compile unit, then variables named by DW_FORM_strp at `offset` up to the size.
FileBytes string_values(std::size_t size, std::uint32_t offset, const FileBytes& strings) {
  const FileBytes abbreviations{1, 0x11, 1, 0, 0, 2, 0x34, 0, 0x03, 0x0E, 0, 0, 0};
  FileBytes entries{1};
  while (entries.size() < size) {
    entries.insert(entries.end(), {2, static_cast<std::uint8_t>(offset >> 24), static_cast<std::uint8_t>(offset >> 16),
                                   static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)});
  }
  return elf_with_sections({{".debug_str", strings}, {".debug_abbrev", abbreviations}, {".debug_info", debug_unit(entries)}});
}

// Abbreviation tables of nothing: a table per zero byte.
FileBytes empty_abbreviation_tables(std::size_t size) { return elf_with_sections({{".debug_abbrev", FileBytes(size, 0)}}); }

// One table of abbreviations of no attributes, each of its own code.
FileBytes many_abbreviations(std::size_t size) {
  FileBytes table;
  for (std::uint32_t code = 1; table.size() < size; ++code) {
    table.insert(table.end(), {static_cast<std::uint8_t>((code & 0x7F) | 0x80), static_cast<std::uint8_t>(((code >> 7) & 0x7F) | 0x80),
                               static_cast<std::uint8_t>((code >> 14) & 0x7F), 0x34, 0, 0, 0});
  }
  table.push_back(0);
  return elf_with_sections({{".debug_abbrev", table}});
}

// Tables of one abbreviation each.
FileBytes one_abbreviation_tables(std::size_t size) {
  FileBytes tables;
  while (tables.size() < size) tables.insert(tables.end(), {1, 0x34, 0, 0, 0, 0});
  return elf_with_sections({{".debug_abbrev", tables}});
}

// Units without entries, each naming its abbreviation table where the tables would lie after one
// more move by the section's file offset: each unit moves every table once more.
FileBytes units_moving_the_tables(std::size_t size) {
  using loaders::test_support::ElfImageBuilder;
  constexpr std::size_t tables = 14'000;
  ElfImageBuilder elf = loaders::test_support::simple_elf(0xC000, counting(16, 0x40));
  // Strings before the tables put the tables' file offset past the last of them.
  elf.sections.push_back({".debug_str", FileBytes(20'000, 0)});
  elf.sections.push_back({".debug_abbrev", FileBytes(tables, 0)});
  elf.sections.push_back({".debug_info", {}});
  // The sections' bytes lie in their order: the tables' offset does not depend on the units.
  const FileBytes first = elf.build();
  const std::size_t header = elf.section_header_at(3) + 16;
  const std::uint32_t moved_by = std::uint32_t{first[header]} << 24 | std::uint32_t{first[header + 1]} << 16 |
                                 std::uint32_t{first[header + 2]} << 8 | first[header + 3];
  FileBytes units;
  for (std::uint32_t moves = 1; units.size() < size; ++moves) {
    const std::uint32_t offset = moves * moved_by;
    units.insert(units.end(), {0, 0, 0, 7, 0, 2, static_cast<std::uint8_t>(offset >> 24), static_cast<std::uint8_t>(offset >> 16),
                               static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset), 2});
  }
  elf.sections.back().bytes = units;
  return elf.build();
}

// 65,535 section headers whose names all point into a run of letters without an end.
FileBytes endless_section_names(std::size_t run) {
  loaders::test_support::ElfImageBuilder elf = loaders::test_support::simple_elf(0xC000, counting(16, 0x40));
  elf.sections.push_back({".run", FileBytes(run, 'a')});
  while (elf.sections.size() + 2 < 0xFFFF) elf.sections.push_back({"", {}});
  FileBytes bytes = elf.build();
  // The run (section 2) holds the names.
  loaders::test_support::put_u16(bytes, loaders::test_support::ElfImageBuilder::e_shstrndx_at, 2);
  for (std::size_t i = 0; i < 0xFFFF; ++i) {
    loaders::test_support::put_u32(bytes, elf.section_header_at(i), static_cast<std::uint32_t>(i % 4096));
  }
  return bytes;
}

// One unit of one-byte entries up to the size.
FileBytes one_byte_entries(std::size_t size) {
  FileBytes entries{1, 'x', 0};
  entries.resize(size, 2);
  return elf_with_debug_information(two_abbreviations, debug_unit(entries));
}

// Units of one entry each up to the size.
FileBytes tiny_units(std::size_t size) {
  const FileBytes unit = debug_unit({1, 0, 0});
  FileBytes units;
  while (units.size() < size) units.insert(units.end(), unit.begin(), unit.end());
  return elf_with_debug_information(two_abbreviations, units);
}

// Segments at addresses of their own, all over one stretch of 12 KB: a small file whose
// program headers ask for hundreds of times its bytes.
FileBytes segments_over_one_stretch(std::size_t segments) {
  loaders::test_support::ElfImageBuilder elf = loaders::test_support::simple_elf(0xC000, counting(0x3000));
  for (std::size_t i = 1; i < segments; ++i) elf.segments.push_back({0xC000, {0}, 0xC000});
  FileBytes bytes = elf.build();
  for (std::size_t i = 1; i < segments; ++i) {
    const std::size_t header = loaders::test_support::ElfImageBuilder::program_header_at(i);
    loaders::test_support::put_u32(bytes, header + 4, static_cast<std::uint32_t>(elf.segment_offsets[0]));
    loaders::test_support::put_u32(bytes, header + 16, 0x3000);
    loaders::test_support::put_u32(bytes, header + 20, 0x3000);
  }
  return bytes;
}

struct HostileFile {
  const char* what;
  const char* file;
  std::function<FileBytes()> make;
  std::vector<std::string> switches;
  int result;
  const char* line;
};

// One program run measured by the kernel: its exit code, processor time and peak memory, and
// stdout with stderr after it.
class MeasuredRun {
 public:
  MeasuredRun(const ProgrammerInstall& install, const std::vector<std::string>& arguments)
      : child_(install.program(), arguments, install.environment(), "/dev/null", "", stopped_after_seconds) {}

  void wait() {
    ChildProcess::Usage usage;
    exit_code = child_.wait_for_exit(usage);
    seconds = usage.cpu_seconds;
    peak_bytes = usage.peak_bytes;
    output = child_.output() + child_.errors();
  }

  int exit_code = -1;
  double seconds = 0;
  std::size_t peak_bytes = 0;
  std::string output;

 private:
  ChildProcess child_;
};

TEST(HostileFiles, EachEndsWithItsResultWithinItsSizesTimeAndMemory) {
  const HostileFile cases[] = {
      {"273 repeats of a byte over the module", "repeats273.695",
       [] { return ieee695_repeats(273, 0x10B0, 0xEEFF, {0x5A}); }, {}, 53,
       "Invalid addresses in srecord block from $000010B0 to $0000FFAF."},
      {"1023 repeats of a byte over a quarter of it", "repeats1023.695",
       [] { return ieee695_repeats(1023, 0xC000, 0x3FFF, {0x5A}); }, {}, 2, "Error reading S record file."},
      {"1023 repeats without the range check", "repeats1023.695",
       [] { return ieee695_repeats(1023, 0xC000, 0x3FFF, {0x5A}); }, {"V"}, 18, "Error during programming."},
      {"a byte 16 MiB times without the range check", "repeat16m.695",
       [] { return ieee695_repeats(1, 0x10000, 0xFFFFFF, {0x5A}); }, {"V"}, 18, "Error during programming."},
      {"127 bytes 2^31 times", "repeat127.695", [] { return ieee695_repeats(1, 0x10B0, 0x7FFFFFFF, counting(127)); },
       {}, 53, "Invalid addresses in srecord block from $000010B0"},
      {"a repeat that fits", "fits.695", [] { return ieee695_repeats(2, 0xC000, 0xFF, {0xA5}); }, {}, 0, "Programmed."},
      {"5 MB of one-byte DWARF entries", "entries.elf", [] { return one_byte_entries(megabytes_5); }, {}, 0,
       "Programmed."},
      {"5 MB of one-entry DWARF units", "units.elf", [] { return tiny_units(megabytes_5); }, {}, 0, "Programmed."},
      {"4 MB of short DWARF strings", "strings.elf", [] { return short_strings(4'000'000); }, {}, 0, "Programmed."},
      {"4 MB of DWARF strings outside their section", "outside.elf",
       [] { return string_values(4'000'000, 0xFFFFFFF0, {0, 'a', 0}); }, {}, 0, "The warning above came 800000 times."},
      {"a 1 MB DWARF string without an end, read by every value", "endless.elf",
       [] { return string_values(4'000'000, 0, FileBytes(1'000'000, 'a')); }, {}, 0, "Programmed."},
      {"4 MB of empty DWARF abbreviation tables", "empty.elf", [] { return empty_abbreviation_tables(4'000'000); }, {},
       0, "Programmed."},
      {"4 MB of DWARF abbreviations in one table", "abbreviations.elf", [] { return many_abbreviations(4'000'000); },
       {}, 0, "Programmed."},
      {"4 MB of one-abbreviation DWARF tables", "tables.elf", [] { return one_abbreviation_tables(4'000'000); }, {}, 0,
       "Programmed."},
      {"4 MB of DWARF units that each move the abbreviation tables", "moving.elf",
       [] { return units_moving_the_tables(4'000'000); }, {}, 0, "The warning above came 363637 times."},
      {"65,535 ELF section names in a 1 MB run without an end", "names1.elf", [] { return endless_section_names(1'000'000); },
       {}, 0, "Programmed."},
      {"65,535 ELF section names in a 3 MB run without an end", "names3.elf", [] { return endless_section_names(3'000'000); },
       {}, 0, "Programmed."},
      {"4000 ELF segments over one stretch", "segments.elf", [] { return segments_over_one_stretch(4000); }, {}, 2,
       "ERROR - Memory allocation error."},
      {"4000 ELF segments over one stretch without the range check", "segments.elf",
       [] { return segments_over_one_stretch(4000); }, {"V"}, 18, "ERROR - Memory allocation error."},
      {"5 MB of one S-record", "one.s19", [] { return lines_repeated({srecord_line(0xC000, counting(32))}, megabytes_5); },
       {}, 0, "Programmed."},
      {"5 MB of two S-records in turn", "two.s19",
       [] { return lines_repeated({srecord_line(0xC000, counting(32)), srecord_line(0xC020, counting(32, 32))}, megabytes_5); },
       {}, 0, "Programmed."},
      {"5 MB of one image of S-records over and over", "image.s19",
       [] {
         return lines_repeated({srecord_line(0xC000, counting(32)), srecord_line(0xC100, counting(32, 1)),
                                srecord_line(0xC080, counting(32, 2)), srecord_line(0xC040, counting(32, 3))},
                               megabytes_5);
       },
       {}, 0, "Programmed."},
      {"5 MB of overlapping S-records of many lengths", "overlapping.s19", [] { return overlapping_records(megabytes_5); },
       {}, 0, "Programmed."},
      {"5 MB of distinct S-records past the module", "distinct.s19", [] { return distinct_records(megabytes_5); }, {},
       53, "Invalid addresses in srecord block from $00100000"},
      {"S-records whose lines end in a tab", "tabs.s19",
       [] { return lines_repeated({srecord_line(0xC000, counting(32), "\t\r\n"), srecord_line(0xC020, counting(8), "\t\r\n")}, 1); },
       {}, 0, "Programmed."},
  };
  constexpr std::size_t at_once = 4;
  for (std::size_t first = 0; first < std::size(cases); first += at_once) {
    std::vector<std::unique_ptr<ProgrammerInstall>> installs;
    std::vector<std::unique_ptr<MeasuredRun>> runs;
    std::vector<std::size_t> sizes;
    for (std::size_t i = first; i < std::min(first + at_once, std::size(cases)); ++i) {
      const HostileFile& c = cases[i];
      auto install = std::make_unique<ProgrammerInstall>();
      fs::copy_file(fs::path(VX_ALGORITHMS) / "SIM60_BYTE.S8P", install->dir.path() / "SIM60_BYTE.S8P");
      const FileBytes bytes = c.make();
      sizes.push_back(bytes.size());
      const std::string object = install->write(c.file, std::string(bytes.begin(), bytes.end()));
      const std::string dir = install->dir.path().string() + "/";
      std::vector<std::string> arguments{"NOSCAN"};
      arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
      arguments.push_back(install->write("script.cfg", "CM " + dir + "SIM60_BYTE.S8P 10B0\nEM\nSS " + object + "\nPM\n"));
      arguments.push_back("USB1");
      runs.push_back(std::make_unique<MeasuredRun>(*install, arguments));
      installs.push_back(std::move(install));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const HostileFile& c = cases[first + i];
      MeasuredRun& run = *runs[i];
      run.wait();
      SCOPED_TRACE(c.what);
      EXPECT_EQ(run.exit_code, c.result) << run.output;
      EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
      // A warning per value would fill the log: each kind is said once.
      EXPECT_LT(run.output.size(), 64'000u) << run.output.substr(0, 4000);
      if (!bounds_measured) continue;
      EXPECT_LT(run.seconds, most_seconds);
      EXPECT_LT(run.peak_bytes, (64u << 20) + 16 * sizes[i]);
      std::printf("%-50s %9zu bytes: %.2f s, peak %.1f MB\n", c.what, sizes[i], run.seconds,
                  static_cast<double>(run.peak_bytes) / 1e6);
    }
  }
}

// A command file of half a million remarks (2 MB): each is shown as it comes, its "REM>" echo as
// ever, and costs memory only while it is shown; the run's peak does not grow with the file's
// lines (each kept cost 260 bytes). Where the bounds are not measured a few suffice.
TEST(HostileFiles, ManyRemarksAreEachShownAndNoneIsKept) {
  const std::size_t remark_count = bounds_measured ? 500'000 : 20'000;
  std::string text;
  text.reserve(4 * remark_count);
  for (std::size_t i = 0; i < remark_count; ++i) text += "; x\n";
  ProgrammerInstall install;
  MeasuredRun run(install, {"NOSCAN", install.write("remarks.cfg", text)});
  run.wait();
  EXPECT_EQ(run.exit_code, 0) << run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 4000));
  std::size_t echoes = 0;
  for (std::size_t at = run.output.find("\n\nREM>; x\n"); at != std::string::npos; at = run.output.find("\n\nREM>; x\n", at + 1)) {
    ++echoes;
  }
  EXPECT_EQ(echoes, remark_count);
  if (!bounds_measured) return;
  EXPECT_LT(run.peak_bytes, (64u << 20) + 16 * text.size());
  std::printf("%-50s %9zu bytes: %.2f s, peak %.1f MB\n", "half a million remarks", text.size(), run.seconds,
              static_cast<double>(run.peak_bytes) / 1e6);
}

}  // namespace
}  // namespace vx::test
