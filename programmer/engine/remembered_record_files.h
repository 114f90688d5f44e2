#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "foundation/short_text.h"

// What a script check has read of the object files, kept in the run while a RememberedRecordLines
// lasts (object_record_lines.h): however many ranges and modules ask of a file, it is read once.
namespace vx::programmer {

class RecordLines;

// The S-record file the load modules find for a name, or the one whose lines the file-order passes read.
enum class RememberedFile { srecord_file, lines_file };

// The file a name leads to, as it stands: its device, inode, size and change time; and the reader.
using FileAsItStands = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t, bool>;

struct RememberedRecordFiles {
  bool active = false;
  std::map<FileAsItStands, std::shared_ptr<const RecordLines>> files;
  std::map<std::pair<FileAsItStands, RememberedFile>, std::optional<ShortText>> named_files;
  std::map<FileAsItStands, std::uint8_t> modules;
};

}  // namespace vx::programmer
