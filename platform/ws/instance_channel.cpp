#include "platform/ws/instance_channel.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/ws/application.h"
#include "platform/ws/registered_messages.h"

namespace vx::ws {
namespace {

// Between a message's name and its note; a name that holds it still arrives whole.
constexpr char note_separator = '\x1F';

struct Channel {
  int fd = -1;
  std::string pending;  // bytes of a record not yet ended by its NUL
  std::string note;     // of the last message posted
};

Channel& channel() {
  static Channel instance;
  return instance;
}

std::string channel_path(const platform::InstanceLock& lock) {
  const std::string& path = lock.path();
  const std::string suffix = ".lock";
  if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) return {};
  return path.substr(0, path.size() - suffix.size()) + ".channel";
}

// A record is a name, or a name, the separator and a note, ended by a NUL;
// each is posted as the message registered under its name here. A name
// nobody registered here has no receiver and is dropped, and so is a run of
// bytes longer than any record a copy may send.
void post_record(const std::string& record) {
  std::string note;
  std::optional<MessageId> id = find_registered_message(record);
  if (const std::size_t separator = record.rfind(note_separator); !id && separator != std::string::npos) {
    id = find_registered_message(std::string_view(record).substr(0, separator));
    note = record.substr(separator + 1);
  }
  if (!id) return;
  channel().note = note;
  post_to_top_level_windows(*id, 0, 0);
}

void read_channel() {
  Channel& c = channel();
  char buffer[PIPE_BUF];
  while (true) {
    const ssize_t got = read(c.fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\0') {
        c.pending += buffer[i];
        if (c.pending.size() >= PIPE_BUF) c.pending.clear();
        continue;
      }
      post_record(c.pending);
      c.pending.clear();
    }
  }
}

}  // namespace

bool open_instance_channel(const platform::InstanceLock& lock) {
  close_instance_channel();
  const std::string path = channel_path(lock);
  if (!lock.held() || path.empty()) return false;
  // The lock holder owns the channel's name: whatever an earlier copy left there goes.
  unlink(path.c_str());
  if (mkfifo(path.c_str(), 0600) != 0) return false;
  // Opened for writing too, so the channel never reads as ended between senders.
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  channel().fd = fd;
  watch_descriptor(fd, read_channel);
  return true;
}

void close_instance_channel() {
  Channel& c = channel();
  if (c.fd < 0) return;
  unwatch_descriptor(c.fd);
  close(c.fd);
  c = Channel{};
}

const std::string& note_from_later_copy() { return channel().note; }

bool send_to_first_copy(const platform::InstanceLock& lock, MessageId registered, std::string_view note) {
  const std::string path = channel_path(lock);
  const std::optional<std::string> name = registered_message_name(registered);
  if (path.empty() || !name || name->size() + 2 >= PIPE_BUF) return false;
  // Without a reader the open fails at once (ENXIO) instead of waiting.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info{};
  bool sent = false;
  if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    std::string record = *name + note_separator;
    for (const char c : note.substr(0, PIPE_BUF - record.size() - 1)) {
      record += static_cast<unsigned char>(c) < ' ' || c == '\x7F' ? '?' : c;
    }
    record += '\0';
    // Writes of at most PIPE_BUF bytes reach the reader whole.
    sent = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  }
  close(fd);
  return sent;
}

}  // namespace vx::ws
