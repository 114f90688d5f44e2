#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx {
namespace {

using test::contains;
using test::ProgrammerInstall;
using test::run_programmer;

std::string text_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(PortStartup, ShowportsListsEveryInterfaceTypeAndEnds) {
  ProgrammerInstall install;
  const std::string list = install.file("list.txt");
  const test::ProgrammerResult result = run_programmer(install, {"NOSCAN", "SHOWPORTS=" + list, "not looked at"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // Parallel ports first, then the bench's two USB interfaces; serial ports only where this machine has them.
  EXPECT_EQ(text_of(list).rfind("port=1                                  , LPT1 : Parallel Port 1 (Not Detected)\r\n"
                                "interface=usbquorvex port=USB1          , USB1 : VLX USB BDM (VX3000101)\r\n"
                                "interface=usbquorvex port=USB2          , USB2 : USB Quorvex (QX12R00042)\r\n",
                                0),
            0u)
      << text_of(list);
  EXPECT_EQ(result.output.find("CMD>"), std::string::npos) << "no script runs";
}

// Each line's left part as the command line takes it back, for one port of every kind.
TEST(PortStartup, ShowportsNamesEveryKindOfPort) {
  ProgrammerInstall install;
  std::filesystem::copy_file(VX_EVERY_PORT_SCENARIO, install.file("bench.ini"),
                             std::filesystem::copy_options::overwrite_existing);
  const std::string list = install.file("ports.txt");
  const test::ProgrammerResult result = run_programmer(install, {"SHOWPORTS"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string text = text_of(list);
  for (const char* line : {
           "port=1                                  , LPT1 : Parallel Port 1 (Address $0378)\r\n",
           "interface=usbquorvex port=USB2          , USB2 : USB Quorvex (QX12R00042)\r\n",
           "interface=tamberly port=COM1            , COM1 : Serial Port 1\r\n",
           "interface=tamberly port=USB1            , USB1 : Tamberly Pro (PROUSB)\r\n",
           "interface=tamberly port=127.0.0.2       , 127.0.0.2  :  Tamberly Pro\r\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
}

TEST(PortStartup, ShowportsAloneWritesBesideTheProgram) {
  ProgrammerInstall install;
  EXPECT_EQ(run_programmer(install, {"NOSCAN", "SHOWPORTS"}).exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(install.file("ports.txt")));
}

// Each says where the list was to go.
TEST(PortStartup, AListThatCannotBeWrittenEndsWith76) {
  ProgrammerInstall install;
  std::filesystem::create_directories(install.file("a folder"));
  for (const std::string& name : {install.file("no such folder/list.txt"), install.file("a folder")}) {
    const test::ProgrammerResult result = run_programmer(install, {"NOSCAN", "SHOWPORTS=" + name});
    EXPECT_EQ(result.exit_code, 76) << name;
    EXPECT_TRUE(contains(result.output, "Error writing port list file.(" + name + ")\n")) << result.output;
  }
}

// Two Ethernet programmers on the bench: a run on the second makes it the one a run without a port
// word opens again, found by its address; once that address is gone, such a run opens no other.
TEST(PortStartup, TheSavedEthernetProgrammerIsFoundAgainByItsAddress) {
  ProgrammerInstall install;
  const std::string bench =
      "[time]\nmode = virtual\n[target]\ndevice = default\nstate_file = bench.state\nsecured = no\n"
      "[programmer 1]\nmedium = udp\nversion = 8.20\naddress = 127.0.0.2\n"
      "device_info = VLX,0,Tamberly Pro,First,3,4,Main,Net,Rev. C\n";
  const std::string second =
      "[programmer 2]\nmedium = udp\nversion = 8.20\naddress = 127.0.0.3\n"
      "device_info = VLX,0,Tamberly Pro,Second,3,4,Main,Net,Rev. C\n";
  install.write("bench.ini", bench + second);
  const std::string script = install.write("remark.cfg", "a remark\n");
  const std::string desktop = install.file("CQUILLHCS08.DSK");

  const test::ProgrammerResult on_second = run_programmer(install, {script, "PORT=127.0.0.3", "INTERFACE=TAMBERLY"});
  ASSERT_EQ(on_second.exit_code, 0) << on_second.output;
  EXPECT_NE(text_of(desktop).find("IP=127.0.0.3"), std::string::npos) << text_of(desktop);

  // With discovery on, the second programmer is port 62; the saved port number was 61.
  const test::ProgrammerResult again = run_programmer(install, {script});
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(text_of(desktop).find("PORT=62"), std::string::npos) << text_of(desktop);
  EXPECT_NE(text_of(desktop).find("IP=127.0.0.3"), std::string::npos) << text_of(desktop);

  install.write("bench.ini", bench);
  const test::ProgrammerResult gone = run_programmer(install, {script});
  EXPECT_EQ(gone.exit_code, 32) << gone.output;
  EXPECT_NE(gone.output.find("Error - Port is not available.\nPort looked for: interface=tamberly port=127.0.0.3.\n"),
            std::string::npos)
      << gone.output;
  EXPECT_EQ(gone.output.find("REM>"), std::string::npos) << "no script runs on the first programmer";
}

// The example bench's network programmers answer the discovery as the port scan lists them: SHOWPORTS
// names both, and a run without a port word opens the one of the last run again.
TEST(PortStartup, TheExampleBenchsNetworkProgrammersAreListedAndOpenedAgain) {
  ProgrammerInstall install;
  std::filesystem::copy_file(std::string(VX_EXAMPLES) + "/programmers.ini", install.file("bench.ini"),
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(run_programmer(install, {"SHOWPORTS"}).exit_code, 0);
  const std::string list = text_of(install.file("ports.txt"));
  for (const char* line : {
           "interface=tamberly port=127.0.0.2       , 127.0.0.2  :  Tamberly Pro\r\n",
           "interface=tamberly port=127.0.0.3       , 127.0.0.3  :  Tamberly Pro\r\n",
       }) {
    EXPECT_NE(list.find(line), std::string::npos) << line << list;
  }

  const std::string script = install.write("remark.cfg", "a remark\n");
  const std::string desktop = install.file("CQUILLHCS08.DSK");
  for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
    SCOPED_TRACE(address);
    const test::ProgrammerResult chosen = run_programmer(install, {script, std::string("PORT=") + address});
    ASSERT_EQ(chosen.exit_code, 0) << chosen.output;
    const test::ProgrammerResult again = run_programmer(install, {script});
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_NE(again.output.find("TAMBERLY PRO detected"), std::string::npos) << again.output;
    EXPECT_NE(text_of(desktop).find(std::string("IP=") + address), std::string::npos) << text_of(desktop);
  }
}

// A log or port-list name of 275 characters: the run ends with the word's error, and the file that
// its first 255 characters name is left as it was.
TEST(PortStartup, ANameLongerThanATextHoldsEndsTheRunAndLeavesTheShorterNameAlone) {
  ProgrammerInstall install;
  const std::filesystem::path folder = install.dir.path() / std::string(100, 'd');
  std::filesystem::create_directories(folder);
  const std::string long_name = folder.string() + "/" + std::string(275 - folder.string().size() - 1, 'n');
  const std::string cut_name = long_name.substr(0, 255);
  const std::string script = install.write("remark.cfg", "a remark\n");
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
  } cases[] = {
      {{"NOSCAN", script, "/LOGFILE", long_name}, 43},
      {{"NOSCAN", "SHOWPORTS=" + long_name}, 76},
  };
  for (const auto& c : cases) {
    std::ofstream(cut_name, std::ios::binary) << "kept";
    const test::ProgrammerResult result = run_programmer(install, c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_EQ(text_of(cut_name), "kept") << c.arguments.back().substr(0, 12);
    EXPECT_FALSE(std::filesystem::exists(long_name));
    // Nor a name cut anywhere else, such as the whole word cut with its keyword.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    EXPECT_EQ(names, std::vector<std::string>{cut_name});
  }
}

}  // namespace
}  // namespace vx
