#include "foundation/program_directory_limit.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "foundation/short_text.h"

namespace vx {

bool program_directory_fits(std::string_view program, std::string_view longest_name_beside) {
  std::array<char, 4096> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // Without its own path the program finds nothing beside itself anyway.
  if (length <= 0) return true;
  const std::string_view path(buffer.data(), static_cast<std::size_t>(length));
  const std::size_t separator = path.rfind('/');
  const std::size_t directory = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t longest = std::max(path.size() - directory, longest_name_beside.size());
  if (directory + longest <= ShortText::max_length) return true;
  const std::size_t room = ShortText::max_length - std::min(longest + 1, ShortText::max_length);
  std::fprintf(stderr,
               "%.*s cannot start: its directory has %zu characters, and a file beside it would then have a name "
               "of more than %zu characters, the limit; move it to a directory of at most %zu characters.\n",
               static_cast<int>(program.size()), program.data(), directory == 0 ? 0 : directory - 1,
               ShortText::max_length, room);
  return false;
}

}  // namespace vx
