#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/engine/remembered_record_files.h"

// What one run of the programmer works on: the options, and the names and flags that the
// commands set and the shutdown saves.
namespace vx::programmer {

// What the command line (and an algorithm file's NOSORT) sets for the whole run, which the steps read.
struct RunOptions {
  bool skip_srecord_range_check = false;
  bool sort_flag = true;
  bool fixed_bus_frequency_set = false;
  std::int32_t fixed_bus_frequency = 0;
};

// A byte of the loaded object image at its object address.
struct LoadedByte {
  std::int32_t address = 0;
  std::uint8_t byte = 0;
};

// What the checks ask of the loaded image, found once per load.
struct LoadedImageFacts {
  std::optional<std::vector<LoadedByte>> bytes;
  std::optional<std::optional<std::int32_t>> conflict;
};

// The run's own object file while a KeptCheckedObjectFile lasts and another is checked.
struct KeptObjectFile {
  bool active = false;
  std::optional<ShortText> name;
};

struct ProgrammerRun {
  RunOptions options;

  ShortText object_file_name = "none";
  bool object_file_specified = false;
  // The running command's load of the object file through the load driver: not yet, loaded, failed.
  enum class ObjectImageLoad { none, loaded, failed } object_image_load = ObjectImageLoad::none;
  LoadedImageFacts loaded_image;
  KeptObjectFile kept_object_file;
  // The running command has looked at the object file's record checksums and counts.
  bool srecord_sums_checked = false;
  ShortText algorithm_file_name;
  // Set when a CM completed; decides whether the shutdown saves the algorithm file's name.
  bool algorithm_loaded = false;
  ShortText serial_file_name;
  // -1 makes the next device initialisation reset the target only.
  std::int32_t current_address = 0;
  bool en_flag = false;
  bool blank_check_passed = false;
  // While the command timer runs the script.
  bool script_running = false;
  // The object files a script check has read.
  RememberedRecordFiles remembered_files;
};

}  // namespace vx::programmer
