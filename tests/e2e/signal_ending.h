#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/programmer_run.h"
#include "support/text_contains.h"

namespace vx::test {

inline const std::string programmer_signal_line = "CQUILLHCS08: ended by a signal before the script completed.";

// The run ends 1 with its line in the status output and the log: the cancel's, or the line of an
// ending at once, which stands on a line of its own.
inline void expect_ended_with_its_line(const ProgrammerResult& result, const std::string& log) {
  EXPECT_EQ(result.exit_code, 1) << result.output << result.errors;
  EXPECT_TRUE(contains(result.errors, programmer_signal_line)) << result.errors;
  EXPECT_FALSE(contains(result.output, "SUCCESS")) << result.output;
  const bool cancelled = contains(result.output, "Canceled by user.\nERROR 1 during script!\n") &&
                         contains(log, "Canceled by user.\r\nERROR 1 during script!\r\n");
  EXPECT_TRUE(cancelled || contains(log, "\n" + programmer_signal_line + "\r\n")) << result.output << "\nlog:\n" << log;
}

}  // namespace vx::test
