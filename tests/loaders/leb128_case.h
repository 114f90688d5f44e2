#pragma once

#include <cstdint>
#include <vector>

namespace vx::loaders::test_support {

// A LEB128 number's bytes, its value read unsigned and signed, and the bytes the reading takes.
struct LebCase {
  std::vector<std::uint8_t> bytes;
  std::uint32_t unsigned_value;
  std::int32_t signed_value;
  std::uint32_t consumed;
};

}  // namespace vx::loaders::test_support
