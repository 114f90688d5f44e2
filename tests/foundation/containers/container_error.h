#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/containers/st_exception.h"

namespace vx::test {

// `operation` raises the container error `number`, with the message `text` when one is given.
void expect_container_error(const auto& operation, std::int32_t number, const std::optional<std::string>& text = {}) {
  try {
    operation();
    ADD_FAILURE() << "no error " << number;
  } catch (const EStContainerError& error) {
    EXPECT_EQ(error.error_code(), number);
    if (text) {
      EXPECT_EQ(error.what(), *text);
    }
  }
}

}  // namespace vx::test
