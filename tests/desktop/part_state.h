#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"

namespace vx::test::desktop {

// Every byte from `first` to `last` of the part's state file is `expected`'s.
inline void expect_part_holds(const std::string& state, std::uint32_t first, std::uint32_t last,
                              const std::function<std::uint8_t(std::uint32_t)>& expected, const std::string& output) {
  std::array<std::uint8_t, 0x10000> memory{};
  ASSERT_EQ(sim::load_flash_state(state, sim::default_device(), memory), sim::StateFileResult::Ok);
  for (std::uint32_t address = first; address <= last; ++address) {
    ASSERT_EQ(memory[address], expected(address)) << std::hex << address << "\n" << output;
  }
}

// The secured part's data at C000-C0FF, as the benches of these tests load it.
constexpr std::uint32_t secured_data_first = 0xC000, secured_data_last = 0xC0FF;
constexpr char secured_data_byte = '\x5A';

// A bench whose part is secured and holds data: `image.bin` beside it holds the data.
inline std::string with_secured_part_holding_data(std::string bench) {
  bench.replace(bench.find("secured = no"), 12, "secured = yes\nimage = image.bin\nimage_address = 0xC000");
  return bench;
}

inline void expect_secured_data_kept(const std::string& state, const std::string& output) {
  expect_part_holds(state, secured_data_first, secured_data_last,
                    [](std::uint32_t) { return static_cast<std::uint8_t>(secured_data_byte); }, output);
}

}  // namespace vx::test::desktop
