// Every writer of a run's files opens through the run's opener: a role the run's check refuses
// gets no handle, and the file is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/ini_document.h"
#include "foundation/loader_trace.h"
#include "foundation/log_file.h"
#include "foundation/program_trace.h"
#include "foundation/run_files.h"
#include "platform/registry.h"
#include "support/temp_dir.h"
#include "support/test_writer_key.h"

namespace vx {
namespace {

// Refuses every role but the one given for the one file.
class RoleCheckForTest {
 public:
  // The check is set for the whole process while the object lives, and the destructor clears it.
  RoleCheckForTest(std::string file, FileRole allowed) {
    set_run_file_role_check([file, allowed](const std::string& name, FileRole role) -> std::optional<std::string> {
      if (std::filesystem::weakly_canonical(name) == std::filesystem::weakly_canonical(file) && role != allowed) {
        return "refused";
      }
      return std::nullopt;
    });
  }
  ~RoleCheckForTest() { set_run_file_role_check({}); }
  // Copying is deleted so that no second destructor can clear the check early.
  RoleCheckForTest(const RoleCheckForTest&) = delete;
  RoleCheckForTest& operator=(const RoleCheckForTest&) = delete;
};

TEST(RunFiles, AWriterTheRolesRefuseGetsNoHandleAndTheFileStaysAsItWas) {
  struct Writer {
    const char* what;
    std::function<bool(const std::string&)> opens;
  };
  const Writer writers[] = {
      {"an upload", [](const std::string& name) { return open_whole_run_file(name, FileRole::upload_file).writer != nullptr; }},
      {"a trace stream", [](const std::string& name) {
         return open_run_stream(name, FileRole::trace_file, platform::InPlaceStart::emptied) != nullptr;
       }},
      {"the program trace", [](const std::string& name) {
         // Resetting on both sides gives each call a fresh program trace and leaves none behind
         // for the next call.
         reset_program_trace();
         const bool opened = trace_open(name);
         reset_program_trace();
         return opened;
       }},
      {"the loader trace", [](const std::string& name) {
         reset_loader_trace();
         const bool opened = debugtext_open(name);
         reset_loader_trace();
         return opened;
       }},
      {"the log", [](const std::string& name) { return LogFile().create(name) == LogFile::Opening::created; }},
      {"a settings file", [](const std::string& name) { return IniDocument::parse("[Port]\nName=USB1\n").save(name); }},
      {"the registry store", [](const std::string& name) {
         install_registry_store_writer();
         const bool written = platform::Registry(name).create_key("Software\\Port").has_value();
         // The test registry writer is restored so that later registry use sees it again.
         platform::install_registry_writer(platform::test_registry_writer);
         return written;
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.what);
    test::TempDir dir;
    const std::string file = dir.file("board.ser");
    std::ofstream(file, std::ios::binary) << "1234\r\n";
    {
      const RoleCheckForTest check(file, FileRole::serial_number_file);
      EXPECT_FALSE(writer.opens(file));
      EXPECT_FALSE(writer.opens(dir.file("./board.ser")));
    }
    EXPECT_EQ(test::read_file(file), "1234\r\n");
    // Once the check is gone, the same writer succeeds, so the earlier refusal came from the check
    // alone.
    EXPECT_TRUE(writer.opens(file)) << "without a check every name may be written";
  }
}

}  // namespace
}  // namespace vx
