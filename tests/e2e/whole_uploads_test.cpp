// An upload file holds one board's whole upload or is left as it was: two stations uploading to
// one file at once, an upload cancelled or cut off, never leave a mixed or a partial file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx::test::whole_uploads {
namespace {

namespace fs = std::filesystem;

const std::string byte_routines_module = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\n";

// A bench whose part holds flash of its own from 8000 to EFFF, so that no two boards' uploads share
// a line there (the security byte above stays unsecured: a secured part would be erased by CM).
std::unique_ptr<ProgrammerInstall> board(unsigned seed, const std::string& bench_lines = "") {
  auto install = std::make_unique<ProgrammerInstall>();
  std::mt19937 random(seed);
  std::string image(0x7000, '\0');
  for (char& byte : image) byte = static_cast<char>(random());
  install->write("board.bin", image);
  std::string bench = read_file(install->file("bench.ini"));
  bench.insert(bench.find("[target]\n") + 9, "image = board.bin\nimage_address = 0x8000\n" + bench_lines);
  install->write("bench.ini", bench);
  return install;
}

ProgrammerLaunch launch(const ProgrammerInstall& install, const std::string& script) {
  return {&install, {"NOSCAN", install.write("script.cfg", byte_routines_module + script), "USB1"}};
}

// Files beside `file` whose names start with its own: what an upload to it left behind.
std::string leftovers_beside(const std::string& file) {
  const std::string prefix = fs::path(file).filename().string() + ".";
  std::string names;
  for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path())) {
    if (entry.path().filename().string().starts_with(prefix)) names += entry.path().filename().string() + " ";
  }
  return names;
}

// Pairs of stations side by side, each pair uploading to a file of its own twice; every board
// first uploads to a file of its own. The pair's file is always one of its boards' whole upload,
// never lines of both or a cut one.
TEST(WholeUploads, TwoStationsUploadingToOneFileAtOnceLeaveOneBoardsWholeUpload) {
  constexpr int pairs = 4;
  constexpr int rounds = 3;
  std::vector<std::unique_ptr<ProgrammerInstall>> boards;
  for (unsigned seed = 1; seed <= 2 * pairs; ++seed) boards.push_back(board(seed));
  TempDir shared;
  for (int round = 0; round < rounds; ++round) {
    std::vector<ProgrammerLaunch> launches;
    for (int i = 0; i < 2 * pairs; ++i) {
      const std::string up = shared.file("up" + std::to_string(i / 2) + ".s19");
      launches.push_back(launch(*boards[i], "UM " + boards[i]->file("own.s19") + "\nUM " + up + "\nUM " + up + "\n"));
    }
    const std::vector<ProgrammerResult> results = run_programmers(launches);
    for (int pair = 0; pair < pairs; ++pair) {
      SCOPED_TRACE("round " + std::to_string(round) + ", pair " + std::to_string(pair));
      for (const int i : {2 * pair, 2 * pair + 1}) ASSERT_EQ(results[i].exit_code, 0) << results[i].output;
      const std::string up = shared.file("up" + std::to_string(pair) + ".s19");
      const std::string uploaded = read_file(up);
      const std::string own[2] = {read_file(boards[2 * pair]->file("own.s19")), read_file(boards[2 * pair + 1]->file("own.s19"))};
      ASSERT_TRUE(own[0] != own[1]);
      EXPECT_TRUE(uploaded == own[0] || uploaded == own[1])
          << uploaded.size() << " bytes, one board's upload " << own[0].size() << ", the other's " << own[1].size();
      EXPECT_EQ(leftovers_beside(up), "");
    }
  }
}

// A cancel (Esc, as SIGINT is while a command runs) ends the upload with its result; a signal
// that ends the run does so too: the file uploaded over keeps what it held, and what was read is
// beside it under the one name the run's line gives.
TEST(WholeUploads, AnUploadCancelledOrSignalledLeavesTheFileItWouldReplaceAsItWas) {
  struct Point {
    std::uint32_t command;
    const char* signal;
  };
  // From the upload's first block to its last.
  std::vector<Point> points;
  for (const std::uint32_t command : {1500u, 8000u, 30000u, 60000u}) points.push_back({command, "int"});
  for (const char* signal : {"term", "hup"}) {
    for (const std::uint32_t command : {6000u, 45000u}) points.push_back({command, signal});
  }
  TempDir folder;
  const std::string earlier = "S1058000123434\r\n";
  std::vector<std::unique_ptr<ProgrammerInstall>> boards;
  std::vector<ProgrammerLaunch> launches;
  for (std::size_t i = 0; i < points.size(); ++i) {
    boards.push_back(board(static_cast<unsigned>(i + 1), "signal_after_bdc_command = " + std::to_string(points[i].command) +
                                                             "\nsignal = " + points[i].signal + "\n"));
    launches.push_back(launch(*boards.back(), "UM " + boards.back()->write("kept.s19", earlier) + "\n"));
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(std::string(points[i].signal) + " at command " + std::to_string(points[i].command));
    const ProgrammerResult& result = results[i];
    if (std::string(points[i].signal) == "int") {
      EXPECT_TRUE(contains(result.output, " - Upload canceled by user.\nThe file ")) << result.output;
      EXPECT_TRUE(contains(result.output, ".\nERROR 10 during script!\n")) << result.output;
      // On a loaded machine the program can outlast the second a signal gives it to end after the
      // script: it then ends as the signal ends it, with 1.
      EXPECT_TRUE(result.exit_code == 10 || result.exit_code == 1) << result.exit_code << result.errors;
    } else {
      EXPECT_NE(result.exit_code, 0) << result.output;
    }
    EXPECT_FALSE(contains(result.output, "Uploaded.")) << result.output;
    EXPECT_EQ(read_file(boards[i]->file("kept.s19")), earlier);
    const std::string beside = leftovers_beside(boards[i]->file("kept.s19"));
    EXPECT_TRUE(beside.starts_with("kept.s19.failed-") && beside.find(' ') == beside.size() - 1) << beside;
    EXPECT_TRUE(contains(result.output, "is left as it was; what was read is kept in " + boards[i]->file(beside.substr(0, beside.size() - 1)) + ".\n"))
        << result.output;
  }
}

// Two signals in a row (Ctrl-C twice, a closed terminal's two hang-ups) end the run at once,
// during UM or UR as anywhere: the new file that would have replaced the upload's goes with it,
// and the file keeps what it held.
TEST(WholeUploads, TwoSignalsInARowLeaveNoNewFileBesideTheOne) {
  struct Case {
    std::uint32_t command;
    const char* signals;  // the bench's signal and then_signal
    const char* upload;
  };
  const Case cases[] = {
      {6000, "signal = term\nthen_signal = term\n", "UM"},   {45000, "signal = hup\nthen_signal = hup\n", "UM"},
      {8000, "signal = int\nthen_signal = int\n", "UM"},     {30000, "signal = quit\nthen_signal = usr1\n", "UM"},
      {3000, "signal = term\nthen_signal = term\n", "UR"},   {6000, "signal = int\nthen_signal = int\n", "UR"},
  };
  const std::string earlier = "S1058000123434\r\n";
  std::vector<std::unique_ptr<ProgrammerInstall>> boards;
  std::vector<ProgrammerLaunch> launches;
  for (const Case& c : cases) {
    boards.push_back(board(c.command, "signal_after_bdc_command = " + std::to_string(c.command) + "\n" + c.signals));
    const std::string kept = boards.back()->write("kept.s19", earlier);
    launches.push_back(launch(*boards.back(), std::string(c.upload) + (c.upload == std::string("UR") ? " 8000 EFFF " : " ") +
                                                  kept + "\n"));
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].upload) + " " + cases[i].signals + " at command " + std::to_string(cases[i].command));
    EXPECT_EQ(results[i].exit_code, 1) << results[i].output << results[i].errors;
    EXPECT_FALSE(contains(results[i].output, "Uploaded.")) << results[i].output;
    EXPECT_EQ(read_file(boards[i]->file("kept.s19")), earlier);
    EXPECT_EQ(leftovers_beside(boards[i]->file("kept.s19")), "");
  }
}

}  // namespace
}  // namespace vx::test::whole_uploads
