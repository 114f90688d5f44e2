#pragma once

#include <string>

#include "sim/pod/pod.h"

namespace vx::sim::test {

// A pod whose update block holds firmware `version` (none when empty).
inline PodConfig firmware(const std::string& version) {
  PodConfig config;
  config.updated_firmware = version;
  return config;
}

}  // namespace vx::sim::test
