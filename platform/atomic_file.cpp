#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/in_place_file.h"
#include "platform/slow_reader_writes.h"
#include "platform/undo_at_once.h"

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view temporary_marker = ".vxtmp-";
// A new file kept beside the file it did not replace, named as long as the new file, so it fits
// wherever that did: the marker one byte longer, the random part one shorter.
constexpr std::string_view kept_marker = ".failed-";
constexpr std::size_t temporary_suffix_length = 6;
// A temporary file this old that no writer holds belongs to no rewrite still running: one that
// was killed left it.
constexpr std::time_t stale_after_seconds = 60;
constexpr std::size_t write_chunk = 64 * 1024;

// Makes the rename itself survive a power cut.
void sync_folder_of(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

// A writer holds its temporary file locked, so a slow one is never taken for a killed one.
bool held_by_a_writer(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return true;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// A name's longest start of at most `size` bytes that ends between two UTF-8 characters.
std::string_view whole_characters(std::string_view name, std::size_t size) {
  if (name.size() <= size) return name;
  while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) --size;
  return name.substr(0, size);
}

// The start of the new files' names beside `target`: its own name and the marker, the name cut so
// that a new file's name and path fit where the target's own do.
std::string temporary_prefix(const std::string& target) {
  const fs::path file(target);
  const std::string folder = file.parent_path().string();
  const long folder_name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t name_max = folder_name_max > 0 ? static_cast<std::size_t>(folder_name_max) : NAME_MAX;
  const std::size_t added = temporary_marker.size() + temporary_suffix_length;
  const std::size_t path_room = PATH_MAX - 1 > folder.size() + 1 + added ? PATH_MAX - 1 - folder.size() - 1 - added : 0;
  const std::size_t room = std::min(name_max > added ? name_max - added : 0, path_room);
  const std::string name = file.filename().string();
  return (file.parent_path() / std::string(whole_characters(name, room))).string() + std::string(temporary_marker);
}

void remove_stale_temporaries(const std::string& path) {
  const fs::path file(path);
  const std::string prefix = fs::path(temporary_prefix(path)).filename().string();
  std::error_code error;
  const std::time_t now = std::time(nullptr);
  for (fs::directory_iterator entry(file.parent_path(), error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() != prefix.size() + temporary_suffix_length || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat info {};
    if (lstat(entry->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime > stale_after_seconds &&
        !held_by_a_writer(entry->path())) {
      std::remove(entry->path().c_str());
    }
  }
}

// Each file keeps one copy beside it: the copies kept before `kept` go.
void remove_older_copies(const std::string& kept) {
  const fs::path file(kept);
  const std::string name = file.filename().string();
  const std::string prefix = name.substr(0, name.size() - (temporary_suffix_length - 1));
  std::error_code error;
  for (fs::directory_iterator entry(file.parent_path(), error), end; !error && entry != end; entry.increment(error)) {
    const std::string other = entry->path().filename().string();
    struct stat info {};
    if (other != name && other.size() == name.size() && other.starts_with(prefix) &&
        lstat(entry->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      std::remove(entry->path().c_str());
    }
  }
}

// A new file of a name no other writer uses, made as `mode` allows and locked; -1 when none can be made.
int make_temporary(const std::string& target, mode_t mode, std::string& name) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int attempts = 100;
  const std::string prefix = temporary_prefix(target);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    unsigned char random[temporary_suffix_length];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    name = prefix;
    for (const unsigned char byte : random) name += letters[byte % (sizeof letters - 1)];
    // Read too: a copy over the old file reads it back.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      flock(fd, LOCK_EX);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Root may write anything, so a file without write permission counts as read-only for everyone.
bool writable_file(const std::string& path, const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// A file in a folder with the sticky bit is renamed over only by its owner, the folder's or root.
bool may_replace(const struct stat& file, const struct stat& folder) {
  const uid_t user = geteuid();
  return (folder.st_mode & S_ISVTX) == 0 || user == 0 || user == file.st_uid || user == folder.st_uid;
}

// A second writer copying over the same file waits: the file holds one whole copy. The lock is
// looked at between pauses, so that a run's pause can take its cancel.
bool lock_for_copy(int to, const std::function<void(std::uint32_t)>& pause) {
  constexpr std::uint32_t copy_lock_retry_ms = 50;
  while (flock(to, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (pause) {
      pause(copy_lock_retry_ms);
    } else {
      const timespec rest{0, static_cast<long>(copy_lock_retry_ms) * 1'000'000};
      nanosleep(&rest, nullptr);
    }
  }
  return true;
}

// The new file's bytes from its start over the old file's, the rest of the old file cut off. The
// old bytes are kept aside first, in a new file beside it: a copy that fails, or an ending at once
// during it, puts them back, so the old file is left whole.
bool copy_over(int from, int to, const std::string& target, const std::function<void(std::uint32_t)>& pause) {
  if (!lock_for_copy(to, pause)) return false;
  struct stat old_file {};
  if (fstat(to, &old_file) != 0) return false;
  std::string aside_name;
  const int aside = make_temporary(target, 0600, aside_name);
  if (aside < 0) return false;
  UndoAtOnce aside_goes = UndoAtOnce::removing(aside_name);
  bool copied = copy_and_cut(to, aside, old_file.st_size);
  if (copied) {
    UndoAtOnce put_back = UndoAtOnce::copying_back(aside, to, old_file.st_size);
    struct stat new_file {};
    copied = put_back.armed() && fstat(from, &new_file) == 0 && copy_and_cut(from, to, new_file.st_size) && fsync(to) == 0;
    if (!copied && put_back.armed()) copy_and_cut(aside, to, old_file.st_size);
  }
  ::close(aside);
  std::remove(aside_name.c_str());
  return copied;
}

}  // namespace

std::string path_behind_links(const std::string& name) {
  std::error_code error;
  fs::path path = fs::absolute(name, error);
  if (error) return name;
  constexpr int link_limit = 40;
  for (int hop = 0; hop < link_limit && fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(path, error);
       ++hop) {
    const fs::path target = fs::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  const fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal().string() : canonical.string();
}

std::optional<WriteWay> whole_write_way(const std::string& name, SpecialTarget special) {
  if (name.empty()) return std::nullopt;
  // Renamed over, the file a descriptor has open would lose what the run writes to it after.
  if (own_descriptor_behind(name)) {
    if (special == SpecialTarget::written_in_place) return WriteWay::written_in_place;
    return std::nullopt;
  }
  const std::string target = path_behind_links(name);
  struct stat file {};
  const bool exists = stat(target.c_str(), &file) == 0;
  if (!exists && errno != ENOENT) return std::nullopt;
  if (exists && S_ISDIR(file.st_mode)) return std::nullopt;
  if (exists && !S_ISREG(file.st_mode) && special == SpecialTarget::written_in_place) {
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return std::nullopt;
    return WriteWay::written_in_place;
  }
  if (exists && !writable_file(target, file)) return std::nullopt;
  // The new file is made in the folder: it must be there, take a new name, and leave room for the
  // new file's own name.
  const std::string folder = fs::path(target).parent_path().string();
  struct stat folder_info {};
  if (stat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode) ||
      faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 ||
      temporary_prefix(target).size() + temporary_suffix_length >= PATH_MAX) {
    return std::nullopt;
  }
  if (!exists || may_replace(file, folder_info)) return WriteWay::replaced;
  // Its bytes are kept aside while the new ones are copied over them.
  if (!S_ISREG(file.st_mode) || faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) != 0) return std::nullopt;
  return WriteWay::copied_over;
}

FileReplacement::FileReplacement(WriterKey key, const std::string& name, WriteWay way)
    : target_(path_behind_links(name)), stream_(this) {
  struct stat info {};
  const bool exists = stat(target_.c_str(), &info) == 0;
  if (way == WriteWay::written_in_place) {
    if (own_descriptor_behind(name) || (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
      fd_ = InPlaceFile(key, name, InPlaceStart::emptied).release();
    }
  } else if (!exists || (!S_ISDIR(info.st_mode) && writable_file(target_, info))) {
    if (way == WriteWay::copied_over && exists && S_ISREG(info.st_mode)) {
      copied_over_fd_ = InPlaceFile(key, target_, InPlaceStart::kept, true).release();
    }
    if (way == WriteWay::replaced || copied_over_fd_ >= 0) {
      remove_stale_temporaries(target_);
      // A new file is made as a plain write would make it (the umask decides); a replacement takes
      // the permissions of the file it replaces, a copy keeps the old file.
      fd_ = make_temporary(target_, exists ? 0600 : 0666, temporary_);
      if (exists) found_ = std::pair(info.st_dev, info.st_ino);
      if (fd_ >= 0) temporary_undo_ = UndoAtOnce::removing(temporary_);
      if (fd_ >= 0 && exists && way == WriteWay::replaced && fchmod(fd_, info.st_mode & 07777) != 0) discard();
    }
  }
  if (fd_ < 0) {
    discard();
    stream_.setstate(std::ios::badbit);
  }
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  if (copied_over_fd_ >= 0) ::close(copied_over_fd_);
  copied_over_fd_ = -1;
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_undo_.forget();
}

bool FileReplacement::flush_buffer() {
  if (!failed_ && !buffer_.empty()) failed_ = fd_ < 0 || !write_or_keep(fd_, buffer_, {});
  if (failed_) buffer_.clear();
  return !failed_;
}

bool FileReplacement::write(std::string_view data) {
  buffer_ += data;
  return buffer_.size() < write_chunk ? !failed_ : flush_buffer();
}

FileReplacement::int_type FileReplacement::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return write(std::string_view(&byte, 1)) ? c : traits_type::eof();
}

std::streamsize FileReplacement::xsputn(const char* data, std::streamsize size) {
  return write(std::string_view(data, static_cast<std::size_t>(size))) ? size : 0;
}

int FileReplacement::sync() { return flush_buffer() ? 0 : -1; }

bool FileReplacement::commit(const WaitKey&, Taking taking, const std::function<void(std::uint32_t)>& pause) {
  return finish(taking, pause);
}

bool FileReplacement::finish(Taking taking, const std::function<void(std::uint32_t)>& pause) {
  if (fd_ < 0) return false;
  if (copied_over_fd_ >= 0) {
    const bool copied = flush_buffer() && copy_over(fd_, copied_over_fd_, target_, pause);
    const bool closed = ::close(copied_over_fd_) == 0;
    copied_over_fd_ = -1;
    discard();
    return copied && closed;
  }
  if (temporary_.empty()) {
    // Bytes a slow reader was left with at the end never reached it.
    const bool written = flush_buffer() && buffer_.empty();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return written && closed;
  }
  const Placing placed = flush_buffer() && fsync(fd_) == 0 ? rename_into_place(taking) : Placing::failed;
  if (placed == Placing::name_taken) return false;
  if (placed == Placing::failed) {
    discard();
    return false;
  }
  // Forgotten once renamed: the name an ending at once would remove is no longer the new file.
  temporary_undo_.forget();
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  sync_folder_of(target_);
  return closed;
}

// The new file takes the name in one step, and that step itself tells what it displaced: a free
// name is taken only while it is still free (RENAME_NOREPLACE); a taken one is swapped with the
// file there (RENAME_EXCHANGE), which then lies under the new file's name, to be looked at and
// removed. A look before a plain rename would leave a moment in which another writer's file, put
// there just after the look, is replaced unseen. A file system without these flags gets link(2)
// for a free name and a plain rename otherwise.
FileReplacement::Placing FileReplacement::rename_into_place(Taking taking) {
  constexpr int attempts = 8;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) return Placing::placed;
    if (errno == EINVAL) return placed_without_flags(taking);
    if (errno != EEXIST) return Placing::failed;
    if (taking == Taking::only_where_free) return Placing::name_taken;
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
      // Gone between the two steps: the name is free again.
      if (errno == ENOENT) continue;
      return Placing::failed;
    }
    struct stat displaced {};
    if (lstat(temporary_.c_str(), &displaced) != 0 || !S_ISREG(displaced.st_mode)) {
      // Not a file a writer left (a folder or a link made meanwhile): it goes back under its name.
      if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) temporary_.clear();
      return Placing::failed;
    }
    replaced_another_ = found_ != std::pair(displaced.st_dev, displaced.st_ino);
    std::remove(temporary_.c_str());
    return Placing::placed;
  }
  return Placing::failed;
}

FileReplacement::Placing FileReplacement::placed_without_flags(Taking taking) {
  if (taking == Taking::only_where_free) {
    if (::link(temporary_.c_str(), target_.c_str()) != 0) return errno == EEXIST ? Placing::name_taken : Placing::failed;
    std::remove(temporary_.c_str());
    return Placing::placed;
  }
  struct stat there {};
  const bool taken = stat(target_.c_str(), &there) == 0;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return Placing::failed;
  replaced_another_ = taken && found_ != std::pair(there.st_dev, there.st_ino);
  return Placing::placed;
}

std::optional<std::string> FileReplacement::keep_beside() {
  if (fd_ < 0 || temporary_.empty()) return std::nullopt;
  // A copy that is not whole is of no use and would only take room: it goes.
  const bool whole = flush_buffer() && fsync(fd_) == 0;
  if (copied_over_fd_ >= 0) ::close(copied_over_fd_);
  copied_over_fd_ = -1;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  std::string kept = temporary_;
  kept.replace(kept.size() - temporary_suffix_length - temporary_marker.size(), temporary_marker.size() + 1, kept_marker);
  // Never over a file already there.
  const bool renamed = whole && closed && renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0;
  if (!renamed) std::remove(temporary_.c_str());
  temporary_undo_.forget();
  if (!renamed) return std::nullopt;
  remove_older_copies(kept);
  sync_folder_of(kept);
  return kept;
}

bool replace_file_atomically(WriterKey key, const std::string& path, std::string_view contents) {
  FileReplacement file(key, path);
  return file.is_open() && file.write(contents) && file.finish(FileReplacement::Taking::any_file, {});
}

}  // namespace vx::platform
