// An upload that ends in a failure never replaces the file that was there: the file keeps its
// bytes, and what was read is kept beside it under the name its line gives. Where no file was
// there, the upload leaves what it always did.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/child_process.h"
#include "support/srecord_bytes.h"
#include "support/temp_dir.h"
#include "support/text_contains.h"

namespace vx::test::failed_uploads {
namespace {

namespace fs = std::filesystem;

const std::string good_upload = "S1058000123434\r\n";

struct Ending {
  const char* name;
  std::string bench_lines;  // into the bench's target section
  int exit_code;
  const char* line;  // the failure's own line, before the kept file's
};

const Ending endings[] = {
    {"bytes not read", "unreadable = 0x8010-0x801F\n", 45,
     "Error - Bytes not read: 16, the first at address $08010 (uploaded as 00).\n"},
    {"Esc", "signal_after_bdc_command = 8000\nsignal = int\n", 10, " - Upload canceled by user.\n"},
    {"a signal that ends the run", "signal_after_bdc_command = 8000\nsignal = term\n", 1, " - Upload canceled by user.\n"},
};

const char* const commands[] = {"UM", "UR 8000 FFFF"};

std::unique_ptr<ProgrammerInstall> bench(const std::string& bench_lines) {
  auto install = std::make_unique<ProgrammerInstall>();
  std::string text = read_file(install->file("bench.ini"));
  text.insert(text.find("[target]\n") + 9, bench_lines);
  install->write("bench.ini", text);
  return install;
}

// Into the install's backup.s19 unless another file is named.
ProgrammerLaunch upload_launch(const ProgrammerInstall& install, const std::string& command, std::string file = "") {
  if (file.empty()) file = install.file("backup.s19");
  const std::string script = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\n" + command + " " + file + "\n";
  return {&install, {"NOSCAN", install.write("script.cfg", script), "USB1"}};
}

// The files beside `file` whose names start with its own.
std::vector<std::string> beside(const std::string& file) {
  const std::string prefix = fs::path(file).filename().string() + ".";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path())) {
    if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().string());
  }
  return names;
}

// The line that names the file kept beside the one left as it was.
std::string kept_line(const std::string& file, const std::string& kept) {
  return "The file " + file + " is left as it was; what was read is kept in " + kept + ".\n";
}

// Over a good earlier upload: the file byte for byte as it was, the bytes read in the file the
// line names, the failure's line and result kept.
TEST(FailedUploads, AnUploadThatFailsLeavesTheFileThatWasThereAndKeepsWhatItReadBesideIt) {
  std::vector<std::unique_ptr<ProgrammerInstall>> installs;
  std::vector<ProgrammerLaunch> launches;
  for (const Ending& ending : endings) {
    for (const char* command : commands) {
      installs.push_back(bench(ending.bench_lines));
      installs.back()->write("backup.s19", good_upload);
      launches.push_back(upload_launch(*installs.back(), command));
    }
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Ending& ending = endings[i / std::size(commands)];
    SCOPED_TRACE(std::string(ending.name) + ", " + commands[i % std::size(commands)]);
    const std::string file = installs[i]->file("backup.s19");
    EXPECT_EQ(read_file(file), good_upload);
    const std::vector<std::string> kept = beside(file);
    ASSERT_EQ(kept.size(), 1u) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, std::string(ending.line) + kept_line(file, kept[0]) + "ERROR " +
                                                std::to_string(ending.exit_code) + " during script!\n"))
        << results[i].output;
    EXPECT_FALSE(contains(results[i].output, "Uploaded.")) << results[i].output;
    EXPECT_EQ(results[i].exit_code, ending.exit_code) << results[i].output;
    const AddressBytes read = srecord_bytes(kept[0]);
    ASSERT_FALSE(read.empty());
    if (ending.exit_code == 45) {
      EXPECT_EQ(read.at(0x8010), 0x00);
      EXPECT_EQ(read.at(0x801F), 0x00);
      EXPECT_TRUE(read.contains(0xFFFF));
    }
  }
}

// Where no file was there, an upload that read to its end writes its file as always (00 for the
// bytes not read); one cut short leaves none.
TEST(FailedUploads, WhereNoFileWasThereTheUploadLeavesWhatItAlwaysDid) {
  std::vector<std::unique_ptr<ProgrammerInstall>> installs;
  std::vector<ProgrammerLaunch> launches;
  for (const Ending& ending : endings) {
    installs.push_back(bench(ending.bench_lines));
    launches.push_back(upload_launch(*installs.back(), "UM"));
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(endings[i].name);
    const std::string file = installs[i]->file("backup.s19");
    EXPECT_EQ(results[i].exit_code, endings[i].exit_code) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, std::string(endings[i].line) + "ERROR")) << results[i].output;
    EXPECT_FALSE(contains(results[i].output, "is left as it was")) << results[i].output;
    EXPECT_TRUE(beside(file).empty());
    if (endings[i].exit_code == 45) {
      EXPECT_EQ(srecord_bytes(file).at(0x8010), 0x00);
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
  }
}

// A write that fails (the file size limit reached, as on a full disk) ends the run with its
// input/output failure; the file that was there keeps its bytes, and no copy of a writing that
// did not reach the disk whole is left to take room: the next run, given room, uploads.
TEST(FailedUploads, AnUploadThatCannotBeWrittenWholeLeavesNoCopyAndTheNextRunUploads) {
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const std::unique_ptr<ProgrammerInstall> install = bench("");
    const std::string file = install->write("backup.s19", good_upload);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 50000;  // UR's S-records take about 80 KB, UM's 150 KB
    setrlimit(RLIMIT_FSIZE, &limited);
    const ProgrammerResult result = run_programmer(*install, upload_launch(*install, command).arguments);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result.exit_code, 62) << result.output;
    EXPECT_EQ(read_file(file), good_upload);
    EXPECT_TRUE(beside(file).empty()) << result.output;
    EXPECT_TRUE(contains(result.output, "The file " + file + " is left as it was; no copy of what was read could be kept.\n"))
        << result.output;
    EXPECT_TRUE(contains(result.output, "WARNING!!!! = Cannot write upload file " + file)) << result.output;
    const ProgrammerResult next = run_programmer(*install, upload_launch(*install, command).arguments);
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_TRUE(srecord_bytes(file).contains(0xFFFF));
    EXPECT_TRUE(beside(file).empty());
  }
}

// The bytes a file system has left for a user.
std::uint64_t free_bytes(const std::string& folder) {
  struct statvfs file_system {};
  EXPECT_EQ(statvfs(folder.c_str(), &file_system), 0);
  return static_cast<std::uint64_t>(file_system.f_bavail) * file_system.f_frsize;
}

// Fills the file system `file` lies on to its last byte.
void fill(const std::string& file) {
  std::FILE* filler = std::fopen(file.c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  std::setvbuf(filler, nullptr, _IONBF, 0);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
  }
  while (std::fputc('f', filler) != EOF) {
  }
  std::fclose(filler);
}

// A disk that is really full: a small file system of the test's own, in a mount namespace of its
// own that ends with the test. The failed upload leaves nothing that takes room, so the next run
// on the room that was left before it logs and uploads.
TEST(FailedUploads, OnAFullDiskAFailedUploadLeavesNothingThatTakesRoomAndTheNextRunWorks) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of the test's own here";
  }
  const std::unique_ptr<ProgrammerInstall> install = bench("");
  const std::string disk = install->file("disk");
  fs::create_directory(disk);
  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k"), 0);
  const std::string file = install->write("disk/backup.s19", good_upload);
  fill(disk + "/filler");
  // Room for a log and a small upload, not for UM's 150 KB of S-records.
  fs::resize_file(disk + "/filler", fs::file_size(disk + "/filler") - 16 * 1024);
  const std::uint64_t room = free_bytes(disk);

  const ProgrammerResult failed = run_programmer(*install, upload_launch(*install, "UM", file).arguments);
  EXPECT_EQ(failed.exit_code, 62) << failed.output;
  EXPECT_EQ(read_file(file), good_upload);
  EXPECT_TRUE(beside(file).empty()) << failed.output;
  EXPECT_EQ(free_bytes(disk), room);

  std::vector<std::string> next_words = upload_launch(*install, "UR 8000 800F", file).arguments;
  const std::string log = disk + "/run.log";
  next_words.insert(next_words.begin() + 1, {"/LOGFILE", log});
  const ProgrammerResult next = run_programmer(*install, next_words);
  EXPECT_EQ(next.exit_code, 0) << next.output;
  EXPECT_TRUE(contains(read_file(log), "Uploaded.")) << read_file(log);
  EXPECT_TRUE(srecord_bytes(file).contains(0x800F));
  umount2(disk.c_str(), MNT_DETACH);
}

// Two stations upload to one file that is not there yet; one is frozen mid-upload while the other
// writes its whole upload. A failed upload then leaves the other station's file and keeps what it
// read beside it; a good one, the last whole upload, takes the file and says whose it replaced.
TEST(FailedUploads, AnUploadNeverReplacesAnotherStationsGoodUploadUnlessItIsWholeItself) {
  struct Station {
    const char* name;
    const char* bench_lines;
    int exit_code;
  };
  const Station frozen_stations[] = {{"failing", "unreadable = 0x8010-0x801F\n", 45}, {"good", "", 0}};
  for (const Station& station : frozen_stations) {
    SCOPED_TRACE(station.name);
    const TempDir shared;
    const std::string file = shared.file("backup.s19");
    const std::unique_ptr<ProgrammerInstall> frozen =
        bench(std::string(station.bench_lines) + "signal_after_bdc_command = 8000\nsignal = stop\n");
    const std::unique_ptr<ProgrammerInstall> other = bench("");
    ChildProcess run(frozen->program(), upload_launch(*frozen, "UM", file).arguments, frozen->environment(), "/dev/null");
    ASSERT_TRUE(run.wait_for_stop()) << run.output();
    // Frozen mid-upload: its new file is made.
    ASSERT_EQ(beside(file).size(), 1u) << run.output();
    const ProgrammerResult other_result = run_programmer(*other, upload_launch(*other, "UM", file).arguments);
    ASSERT_EQ(other_result.exit_code, 0) << other_result.output;
    const std::string others_upload = read_file(file);
    run.signal(SIGCONT);
    EXPECT_EQ(run.wait_for_exit(), station.exit_code) << run.output();
    const std::vector<std::string> kept = beside(file);
    if (station.exit_code != 0) {
      EXPECT_EQ(read_file(file), others_upload);
      ASSERT_EQ(kept.size(), 1u) << run.output();
      EXPECT_TRUE(contains(run.output(), kept_line(file, kept[0]))) << run.output();
      EXPECT_EQ(srecord_bytes(kept[0]).at(0x8010), 0x00);
    } else {
      EXPECT_TRUE(kept.empty());
      EXPECT_TRUE(contains(run.output(), "Uploaded.\nAnother run wrote " + file +
                                             " during this upload: this upload, the last whole one, replaced it.\n"))
          << run.output();
      EXPECT_TRUE(srecord_bytes(file).contains(0xFFFF));
    }
  }
}

}  // namespace
}  // namespace vx::test::failed_uploads
