// Every file the build puts beside the programs is one a run may read and never write: an upload,
// a log or a port list named onto one is refused and the file keeps its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx::test::files_beside_programs {
namespace {

namespace fs = std::filesystem;

// The names in the list the build writes beside the programs.
std::vector<std::string> names_beside_programs() {
  std::ifstream list(fs::path(VX_PROGRAMMER_BINARY).parent_path() / "beside-programs.lst");
  std::vector<std::string> names;
  for (std::string name; std::getline(list, name);) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

struct Writer {
  const char* name;
  int exit_code;
  std::vector<std::string> (*arguments)(const ProgrammerInstall& install, const std::string& file);
};

const Writer writers[] = {
    {"UR", 8,
     [](const ProgrammerInstall& install, const std::string& file) {
       const std::string script = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nUR 8000 80FF " + file + "\n";
       return std::vector<std::string>{"NOSCAN", install.write("ur.cfg", script), "USB1"};
     }},
    {"/LOGFILE", 43,
     [](const ProgrammerInstall& install, const std::string& file) {
       return std::vector<std::string>{"NOSCAN", install.write("qu.cfg", "QU\n"), "/LOGFILE", file, "USB1"};
     }},
    {"SHOWPORTS=", 76,
     [](const ProgrammerInstall& install, const std::string& file) {
       return std::vector<std::string>{"NOSCAN", install.write("qu.cfg", "QU\n"), "SHOWPORTS=" + file};
     }},
};

TEST(FilesBesidePrograms, NoRunWritesAFileTheBuildPutBesideThePrograms) {
  const std::vector<std::string> names = names_beside_programs();
  // The programs, the tools, the firmware and algorithm files, the desktop files and the reference.
  for (const char* shipped : {"fwrescue", "fwscout", "VXFirmwareUpdater", "OSBDMCQUILLJM60.EXE", "usbqxfs20armens.620",
                              "9S08JM60.S8p", "cquill.doc", "CQLLVIDM.DEF", "s8p_pack"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), shipped), names.end()) << shipped;
  }
  const ProgrammerInstall install;
  const fs::path built = fs::path(VX_PROGRAMMER_BINARY).parent_path();
  for (const std::string& name : names) {
    fs::copy_file(built / name, install.dir.path() / name, fs::copy_options::skip_existing);
  }
  for (const std::string& name : names) {
    const std::string file = install.file(name);
    const std::string bytes = read_file(file);
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(writer.name) + " " + name);
      const ProgrammerResult result = run_programmer(install, writer.arguments(install, file));
      EXPECT_EQ(result.exit_code, writer.exit_code) << result.output;
      EXPECT_TRUE(contains(result.output, "Error - A file the programmer reads beside itself cannot also be this run's "))
          << result.output;
      EXPECT_TRUE(read_file(file) == bytes);
    }
  }
}

}  // namespace
}  // namespace vx::test::files_beside_programs
