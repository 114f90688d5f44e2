// The file writers are made only with the run's opener's key (foundation/run_files.h): a writer
// made anywhere else does not build.
#include "platform/writer_key.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/in_place_file.h"

namespace vx::platform {
namespace {

TEST(WriterKey, NoFileWriterIsMadeWithoutTheOpenersKey) {
  EXPECT_FALSE((std::is_default_constructible_v<WriterKey>));
  EXPECT_FALSE((std::is_constructible_v<FileReplacement, const std::string&>));
  EXPECT_FALSE((std::is_constructible_v<FileReplacement, const std::string&, WriteWay>));
  EXPECT_FALSE((std::is_constructible_v<InPlaceFile, const std::string&, InPlaceStart>));
  EXPECT_FALSE((std::is_constructible_v<InPlaceFile, const std::string&, InPlaceStart, bool>));
  EXPECT_FALSE((std::is_invocable_v<decltype(&replace_file_atomically), const std::string&, std::string_view>));
  EXPECT_FALSE((std::is_default_constructible_v<FileLock>)) << "a lock rewrites only a file its opener opened";
}

}  // namespace
}  // namespace vx::platform
