#pragma once

#include <cstdint>

#include "foundation/short_text.h"
#include "platform/atomic_file.h"
#include "programmer/engine/range_parameters.h"

// What a command's check makes of its line, typed: all its handler is given of the line. Ranges
// (`ParameterRange`), PB's and PW's values (`ValueLine`) and CM's words (`CmParameters`) are
// declared with the checks that read them.
namespace vx::programmer {

// A command that reads no word of its line.
struct NoWords {};

// SS and CS: the file the line names, as its check took it.
struct NamedFileLine {
  ShortText name;
};

// UM: the file the upload goes to and the way it is written.
struct UploadTarget {
  ShortText name;
  platform::WriteWay way = platform::WriteWay::replaced;
};

// UR: the range, then the file.
struct UploadRangeLine {
  ParameterRange range;
  UploadTarget file;
};

// DE: how long to wait.
struct DelayLine {
  std::int32_t milliseconds = 0;
};

// VV: the value the module's CRC is compared with.
struct CrcValueLine {
  std::uint32_t expected = 0;
};

// A user command: its routine's parameter, 0 when its USER= line gives it none.
struct UserParameter {
  std::uint32_t value = 0;
};

}  // namespace vx::programmer
