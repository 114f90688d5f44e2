/*
 * Tests how a later copy of a program, finding the instance lock already held, sends a registered
 * window message and an optional note to the copy that holds it, through a named pipe kept next to
 * the lock file. Each test gets its own runtime directory through VX_RUNTIME_DIR, so lock and
 * channel files never meet between tests. The holder must probe the lock (false means it took it)
 * and then open the channel. Only then can a later copy's send_to_first_copy succeed. What arrives
 * is turned into a message by process_messages and seen by the test's message hook.
 */
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/instance.h"
#include "platform/ws/form.h"
#include "platform/ws/instance_channel.h"
#include "platform/ws/registered_messages.h"
#include "tests/platform/ws_test_support.h"

namespace vx::ws {
namespace {

// Both copies probe the lock with this same path; a different path would give each copy a lock of
// its own.
constexpr const char* program = "/opt/vx/CQUILLHCS08.RUN";
// The name, not its number, is what crosses the channel: a raw write of the name followed by a NUL
// is enough to deliver it.
constexpr const char* instance_name = "/OPT/VX/CQUILLHCS08.EXE CQUILLHCS08 PROGRAMMER VERSION 1.71.00.00";

class InstanceChannelTest : public testing_support::WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/vx-channel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    // Set before any lock is probed, so lock and channel files land in this directory; the 1
    // overwrites any value already set.
    setenv("VX_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VX_RUNTIME_DIR");
    // Removes the lock and channel files together with the directory.
    std::filesystem::remove_all(runtime_);
    WindowSystemTest::TearDown();
  }

  // Processes messages until `received` or about ten seconds of real time.
  void pump_until(const bool& received) {
    platform::MonotonicClock real;
    // 10,000 rounds of a 1 ms sleep make the ten seconds. `received` is read through a reference,
    // so the loop stops as soon as the hook sets it.
    for (int round = 0; round < 10'000 && !received; ++round) {
      process_messages();
      real.sleep_microseconds(1'000);
    }
  }

  std::filesystem::path runtime_;
};

// The second copy, as a program's start-up runs it: registers the instance
// message, finds the lock taken, and sends the message to the first copy.
int run_second_copy() {
  // The forked child inherits the parent's window-system state, so it resets first and registers
  // its messages as a freshly started program would.
  reset_window_system();
  const MessageId message = register_window_message(instance_name);
  platform::InstanceLock lock;
  // Exit codes tell the parent which step failed: 2 if the lock looked free, 3 if sending failed,
  // 0 on success.
  if (!lock.probe(program)) return 2;
  return send_to_first_copy(lock, message) ? 0 : 3;
}

TEST_F(InstanceChannelTest, SecondCopysMessageReachesTheFirstCopyInAnotherProcess) {
  // Registering another message first shifts this process's numbering, so the child's number for
  // the instance name differs and delivery only works if the channel carries the name.
  register_window_message("VELMORIX - MAXIMIZE IDE!");  // numbers differ between the copies
  const MessageId message = register_window_message(instance_name);
  platform::InstanceLock lock;
  ASSERT_FALSE(lock.probe(program));
  ASSERT_TRUE(open_instance_channel(lock));

  Form main_window;
  // Starts minimized so the hook's restore_application can be checked to bring the window back to
  // normal.
  main_window.set_window_state(WindowState::minimized);
  set_main_form(&main_window);
  main_window.show();
  bool received = false;
  set_message_hook([&](Message& m) {
    if (m.id != message) return false;
    // Delivery must target the main form's window, not just any window.
    received = m.window == main_window.handle();
    restore_application();
    main_window.set_focus();
    main_window.bring_to_front();
    return true;
  });

  // Forked only after the channel is open, so the child's send finds a reader.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips the parent's atexit handlers and test teardown in the child.
  if (child == 0) _exit(run_second_copy());
  int status = 0;
  // The child has written and exited before the parent pumps, so the message waits in the channel
  // until process_messages reads it.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  pump_until(received);
  EXPECT_TRUE(received);
  EXPECT_EQ(main_window.window_state(), WindowState::normal);
  EXPECT_EQ(foreground_form(), &main_window);
}

TEST_F(InstanceChannelTest, NobodyListeningMeansNothingSent) {
  const MessageId message = register_window_message(instance_name);
  platform::InstanceLock first;
  ASSERT_FALSE(first.probe(program));
  platform::InstanceLock second;
  ASSERT_TRUE(second.probe(program));
  EXPECT_FALSE(send_to_first_copy(second, message)) << "the first copy opened no channel";
  ASSERT_TRUE(open_instance_channel(first));
  // msg::user has no registered name, so there is nothing to write even though a channel is now
  // open.
  EXPECT_FALSE(send_to_first_copy(second, msg::user)) << "only registered messages have a name to send";
  EXPECT_FALSE(open_instance_channel(second)) << "only the holder of the lock listens";
}

TEST_F(InstanceChannelTest, ForeignBytesOnTheChannelAreDroppedSafely) {
  const MessageId message = register_window_message(instance_name);
  platform::InstanceLock lock;
  ASSERT_FALSE(lock.probe(program));
  ASSERT_TRUE(open_instance_channel(lock));
  Form window;
  int received = 0;
  set_message_hook([&](Message& m) {
    if (m.id == message) ++received;
    return false;
  });
  // The channel path is the lock path with its last five characters replaced by ".channel".
  const std::string channel = lock.path().substr(0, lock.path().size() - 5) + ".channel";
  // Opening a FIFO write-only with O_NONBLOCK fails when nobody reads it, so success here shows
  // the channel is open.
  const int fd = open(channel.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // The flood has no NUL, so it runs into "NOT REGISTERED" as one unknown name; only the good name
  // after both may count.
  const std::string flood(10'000, 'x');
  const std::string unknown = std::string("NOT REGISTERED") + '\0';
  const std::string good = std::string(instance_name) + '\0';
  for (const std::string* part : {&flood, &unknown, &good}) {
    ASSERT_EQ(write(fd, part->data(), part->size()), static_cast<ssize_t>(part->size()));
  }
  close(fd);
  process_messages();
  process_messages();
  EXPECT_EQ(received, 1);
}

// The note travels with the message as one line that fits one write to the channel; a message
// written without one arrives with none.
TEST_F(InstanceChannelTest, ALaterCopysNoteArrivesWithItsMessage) {
  const MessageId message = register_window_message(instance_name);
  platform::InstanceLock first;
  ASSERT_FALSE(first.probe(program));
  ASSERT_TRUE(open_instance_channel(first));
  platform::InstanceLock second;
  ASSERT_TRUE(second.probe(program));
  Form window;
  std::string received;
  bool arrived = false;
  set_message_hook([&](Message& m) {
    if (m.id != message) return false;
    received = note_from_later_copy();
    arrived = true;
    return true;
  });
  // Room left for a note in one PIPE_BUF write after the name and two more bytes: with a PIPE_BUF
  // of 4096 and this 65-character name, 4096 - 65 - 2 = 4029.
  const std::size_t room = PIPE_BUF - std::string(instance_name).size() - 2;
  const struct {
    const char* name;
    std::string sent;
    std::string shown;
  } cases[] = {
      {"a line", "the command file /x/run.cfg was not run", "the command file /x/run.cfg was not run"},
      {"control characters", "the word a\tb\x1F\x1b[2J\n was not taken", "the word a?b??[2J? was not taken"},
      {"longer than one write", std::string(PIPE_BUF, 'n'), std::string(room, 'n')},
      {"none", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arrived = false;
    // A non-empty leftover shows that an empty note really clears what came before.
    received = "left from before";
    ASSERT_TRUE(send_to_first_copy(second, message, c.sent));
    pump_until(arrived);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(received, c.shown);
  }
  const std::string channel = first.path().substr(0, first.path().size() - 5) + ".channel";
  const int fd = open(channel.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // Written by hand with no note after the name, to show that such a message reads as an empty
  // note.
  const std::string name_only = std::string(instance_name) + '\0';
  ASSERT_EQ(write(fd, name_only.data(), name_only.size()), static_cast<ssize_t>(name_only.size()));
  close(fd);
  arrived = false;
  received = "left from before";
  pump_until(arrived);
  EXPECT_TRUE(arrived);
  EXPECT_EQ(received, "");
}

TEST_F(InstanceChannelTest, AStaleChannelFileIsReplacedAndARegularFileIsNeverWritten) {
  const MessageId message = register_window_message(instance_name);
  platform::InstanceLock first;
  ASSERT_FALSE(first.probe(program));
  const std::string channel = first.path().substr(0, first.path().size() - 5) + ".channel";
  // The temporary stream writes and closes at the end of the statement, leaving a regular file
  // where the FIFO belongs.
  std::ofstream(channel) << "left behind";
  platform::InstanceLock second;
  ASSERT_TRUE(second.probe(program));
  // A later copy must not write into a regular file that sits at the channel path.
  EXPECT_FALSE(send_to_first_copy(second, message)) << "a plain file is no channel";
  ASSERT_TRUE(open_instance_channel(first));
  struct stat info{};
  ASSERT_EQ(stat(channel.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(send_to_first_copy(second, message));
}

}  // namespace
}  // namespace vx::ws
