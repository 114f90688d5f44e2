#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/short_text.h"
#include "foundation/text_lines.h"
#include "loaders/bounded_reader.h"

// Format module 1: object bytes from an S-record file, debug information
// (source files, lines, symbols) from the binary map file of the same base name.
namespace vx::loaders {

enum MapError : std::uint8_t {
  map_no_error = 0,
  map_no_file = 1,
  map_invalid_hex = 2,
  map_invalid_checksum = 3,
  map_invalid_header = 4,
  map_no_file_space = 5,
  map_no_line_space = 6,
  map_no_symbol_space = 7,
  map_line_without_data = 8,
};

struct MapModule {
  ShortText map_file_name;
  ShortText srecord_file_name;
  std::vector<std::uint8_t> map_bytes;
  BoundedReader map;
  bool map_open = false;
  std::vector<std::uint8_t> srecord_bytes;
  TextLines srecord_lines;
  bool srecord_open = false;
  // The last S-record line carried no data bytes.
  bool no_data = false;
  std::string upper_line;
};

MapModule& map_module();
void reset_map_module();

// The 26 characters a map file starts with.
inline constexpr std::string_view map_file_signature = "Velmorixelectrons Map File";

// The S-record file the module reads the object bytes of `name` from: the file itself, or the
// S-record file beside the map file it names. None when the module takes neither.
std::optional<ShortText> srecord_file_of(const ShortText& name);

// A text file without a single S-record line (S1 to S3, after blanks or tabs, in either case): one
// that file-order readers may read as lines of another format (Intel hex). False for a file that
// cannot be read and a binary one. A file with S-record lines that the module does not read holds
// no record for any reader: the sorted load refuses it whole, so the file-order passes take none.
bool text_without_srecord_lines(const ShortText& name);

// Why the module does not read a text file's bytes as S-records, naming the place: a NUL byte
// (its line), or no line made only of S-record characters (the first record line with others
// on it). None when it reads them, and for an ELF file, which is another module's.
std::optional<ShortText> srecord_text_refusal(const std::vector<std::uint8_t>& bytes);

void DEBUG_DLL_NAME_MAP();
ShortText DEBUG_DLL_FILTER_MAP();
// Module 1's filter in the firmware updater's table.
ShortText DEBUG_DLL_FILTER_MAP_UPDATER();
void DEBUG_DLL_ERROR_MAP();
void DEBUG_DLL_OPEN_MAP();
void DEBUG_DLL_LOAD_MAP();
void DEBUG_DLL_CLOSE_MAP();
void DEBUG_DLL_DEBUG_MAP();

}  // namespace vx::loaders
