#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vx::sim {

// A reply word as every medium carries it: high byte first.
inline void push_word(std::vector<std::uint8_t>& reply, std::uint16_t word) {
  reply.push_back(static_cast<std::uint8_t>(word >> 8));
  reply.push_back(static_cast<std::uint8_t>(word));
}

// A command word, the same way round.
inline std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace vx::sim
