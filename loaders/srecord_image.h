#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/short_text.h"

namespace vx::loaders {

// The addresses of one data line's bytes.
struct RecordLine {
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::size_t line = 0;
};

// Why a read failed: the file could not be read at all, a record could not be
// decoded, or (firmware checks) a checksum or the end record was wrong.
enum class ImageFault : std::uint8_t { none, unreadable_file, bad_record, checksum, no_end_record };

// Reads a whole S-record file straight into the object records: the bytes
// of its S1, S2 and S3 records (also written SH, SI and SJ, but not in a plain
// firmware file) gathered into blocks of consecutive addresses, at most 256
// bytes each. Its lines are read as every object reader reads them
// (`srecord_line.h`): in either case, blanks and tabs before a record passed over.
struct SrecordImageReader {
  // Set only while a scrambled firmware file is read.
  bool scrambled_mode = false;
  // Set only while a firmware file is read for the update engine.
  bool firmware_checks = false;
  bool error = false;
  // The read failed a firmware check (a record's checksum, the end record).
  bool damaged = false;
  // An end record came after the last data record (or there was no data yet).
  bool data_ended = true;
  // Lines counted from 1: the one being decoded, the last data line, and the one a fault names
  // (the last data line for a missing end record).
  std::size_t line_number = 0;
  std::size_t last_data_line = 0;
  ImageFault fault = ImageFault::none;
  std::size_t fault_line = 0;
  // Firmware checks only: where each data line put its bytes, to name the line of a fault found
  // in the records afterwards.
  std::vector<RecordLine> data_lines;
  // The line being decoded, as its record reads.
  std::string record_text;
  std::array<std::uint8_t, 256> block{};
  std::uint16_t block_length = 0;
  // -1 while no block is open.
  std::int32_t next_expected_address = -1;
};

SrecordImageReader& srecord_image_reader();
void reset_srecord_image_reader();
// Forgets any open block.
void reset_image_block_state();

// True when the whole file was read. Any bad record, a full store or the
// abort key clears the object records and gives false.
bool read_srecord_image(const ShortText& name);
// The same for an interface firmware file (a file shorter than its header is false).
bool read_scrambled_srecord_image(const ShortText& name);

// How the read of a firmware file for the update engine ended. Such a file is
// also damaged when a record's checksum (the ones' complement of the sum of its
// count, address and data bytes) does not match, or when no end record (S7, S8
// or S9) follows its data: programming it would start a corrupt image.
enum class FirmwareImageRead : std::uint8_t { read, unreadable, damaged };
FirmwareImageRead read_firmware_image(const ShortText& name, bool scrambled);


}  // namespace vx::loaders
