#include "foundation/headless_status_sink.h"

#include "foundation/status_output.h"

namespace vx {

void HeadlessStatusSink::line_finished(const std::string& text) {
  const std::string line = without_status_marks(text) + '\n';
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
}

}  // namespace vx
