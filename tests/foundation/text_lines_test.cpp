#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/text_lines.h"

namespace vx {
namespace {

struct LineCase {
  std::string text;
  std::vector<std::string> lines;
};

const LineCase line_cases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\n", {"a"}},
    {"a\r\n", {"a"}},
    {"a\r", {"a"}},
    {"a\r\nb\nc", {"a", "b", "c"}},
    {"a\rb\r\n", {"a", "b"}},
    {"a\rb\nc\r\nd\r", {"a", "b", "c", "d"}},
    {"a\rb\rc\nd\r\re\n", {"a", "b", "c", "d", "", "e"}},
    {"\n\n", {"", ""}},
    {"\r\r", {"", ""}},
    {"a\r\rb", {"a", "", "b"}},
    {"a\n\rb", {"a", "", "b"}},
    {"a\r\n\nb", {"a", "", "b"}},
    {"a\r\n\r\nb", {"a", "", "b"}},
    {"S1040000AA51\rS1040001BB3F\n", {"S1040000AA51", "S1040001BB3F"}},
};

TEST(TextLines, EndALineAtLineFeedCarriageReturnOrBoth) {
  for (const LineCase& c : line_cases) {
    TextLines lines(c.text);
    std::vector<std::string> got;
    std::string_view line;
    while (lines.next(line)) got.emplace_back(line);
    EXPECT_EQ(got, c.lines) << c.text;
    EXPECT_FALSE(lines.next(line));
    lines.rewind();
    EXPECT_EQ(lines.next(line), !c.lines.empty());
  }
}

TEST(TextLines, StreamsSplitAsTextInMemory) {
  for (const LineCase& c : line_cases) {
    std::istringstream file(c.text);
    std::vector<std::string> got;
    for (std::string line; read_text_line(file, line, 80);) got.push_back(line);
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

TEST(TextLines, AStreamLinePastItsLimitIsCutAndTheRestPassedOver) {
  std::istringstream file(std::string(300, 'x') + "\rS9030000FC\r\n\nlast");
  ShortText line;
  ASSERT_TRUE(read_text_line(file, line));
  EXPECT_EQ(line, ShortText(std::string(255, 'x')));
  std::string text;
  ASSERT_TRUE(read_text_line(file, text, 4));
  EXPECT_EQ(text, "S903");
  ASSERT_TRUE(read_text_line(file, line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(read_text_line(file, line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(read_text_line(file, line));
}

}  // namespace
}  // namespace vx
