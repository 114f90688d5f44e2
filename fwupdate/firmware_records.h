#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/short_text.h"
#include "loaders/srecord_image.h"

// A firmware file as the update engine takes it: its records in address
// order, and only from a file that is whole. Every step reads its files
// through here before it touches the device.
namespace vx::fwupdate {

struct FirmwareRecord {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

// How a firmware file is written: the engine's scrambled form, or plain S-records.
enum class FirmwareFileForm : std::uint8_t { scrambled, plain };

// Why a file gave no records: it cannot be read as S-records at all (missing,
// invalid digits), it reads but is damaged: a record's checksum does not
// match, no end record follows the data, or one address is given two values,
// or it reads but holds no data record, so it is no firmware file (a page of
// text, a plain file read as scrambled): unreadable as firmware.
enum class FirmwareFileFault : std::uint8_t { unreadable, damaged, no_data };

// The records, in address order, unless the file has a fault.
struct FirmwareFile {
  std::vector<FirmwareRecord> records;
  std::optional<FirmwareFileFault> fault;
  // With a fault: one status line that names the file, the line and the check it failed.
  ShortText fault_line;
  // The file's name, and where each of its data lines put its bytes.
  ShortText name;
  std::vector<loaders::RecordLine> lines;
};

// The file's records, read without the remap table; the object records stay loaded.
FirmwareFile read_firmware_file(const ShortText& name, FirmwareFileForm form = FirmwareFileForm::scrambled);

// The lowest address to which two records give different bytes; identical duplicates pass.
std::optional<std::uint64_t> first_conflicting_address(std::span<const FirmwareRecord> records);

// The status line for the first data line of the file that puts a byte outside first .. last;
// none when every line lies inside.
std::optional<ShortText> line_outside_block(const FirmwareFile& file, std::uint64_t first, std::uint64_t last);

// Whether a data line's bytes, from its address on, lie where they may.
using LineFits = std::function<bool(std::uint32_t address, std::uint32_t length)>;
// The status line for the first data line, in file order, whose bytes do not fit ("File error -
// addresses $first to $last " + `where` + " on line N of <file>"); none when every line fits.
std::optional<ShortText> first_line_not_fitting(const FirmwareFile& file, const LineFits& fits, std::string_view where);

// The status line for the first data line, in address order, that keeps the file's data from
// being one unbroken run from `start` (it starts elsewhere, leaves a gap, or gives an address
// twice); none when the data is that run.
std::optional<ShortText> line_breaking_run(const FirmwareFile& file, std::uint64_t start);

// The refusal of a file whose name gives another version than its image carries: the interface
// later answers with the image's, so every run would take the file again.
ShortText version_disagreement_line(const ShortText& image_version, const ShortText& name_version,
                                    const ShortText& file);

// A "File error - " line as a sentence, with its full stop, for a sentence that follows it;
// any other line as it is.
ShortText file_error_sentence(const ShortText& line);

}  // namespace vx::fwupdate
