#pragma once

#include <string>

namespace vx::test {

// Whether a program's output (or any text) holds `part` somewhere.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace vx::test
