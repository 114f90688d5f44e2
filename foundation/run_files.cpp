/*
 * Guards every file the run writes. A name is refused first when it leads to a descriptor the
 * program opened itself, then by whatever role check the program installed, and only an empty
 * refusal leads to a writer. Each writer takes a key that only RunFileOpener makes, and the
 * opening chooses the kind: a whole replacement, an in-place file, an atomic replace, or a C
 * stream over an in-place descriptor.
 */
#include "foundation/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/registry.h"
#include "platform/slow_reader_writes.h"
#include "platform/standard_descriptors.h"

namespace vx {

// The one maker of the writers' keys: the openings below hand them on.
class RunFileOpener {
 public:
  // Only this class makes keys, and each opening below hands one to its writer.
  static platform::WriterKey key() { return {}; }
};

namespace {

RunFileRoleCheck& role_check() {
  static RunFileRoleCheck check;
  return check;
}

std::string refusal_of(const std::string& name, FileRole role) {
  // A held descriptor refuses the name whatever the role, before the role check is asked.
  if (std::optional<std::string> held = held_file_refusal(name)) return *std::move(held);
  if (!role_check()) return {};
  return role_check()(name, role).value_or("");
}

// Root may write any file; a file without a write permission is still read-only for the log.
bool read_only_file(const std::string& name) {
  struct stat file {};
  // A failed stat or a non-regular file counts as writable here, so only the permission bits of an
  // existing regular file can refuse a log.
  return stat(name.c_str(), &file) == 0 && S_ISREG(file.st_mode) && (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

void set_run_file_role_check(RunFileRoleCheck check) { role_check() = std::move(check); }

std::optional<std::string> held_file_refusal(const std::string& name) {
  const std::optional<int> descriptor = platform::own_descriptor_behind(name);
  if (descriptor && platform::opened_by_program(*descriptor)) {
    return "Error - A descriptor this program holds itself cannot be written: " + name;
  }
  return std::nullopt;
}

RunFileOpening<std::unique_ptr<platform::FileReplacement>> open_whole_run_file(const std::string& name, FileRole role) {
  RunFileOpening<std::unique_ptr<platform::FileReplacement>> opening;
  opening.refusal = refusal_of(name, role);
  if (!opening.refusal.empty()) return opening;
  const std::optional<platform::WriteWay> way = platform::whole_write_way(name, platform::SpecialTarget::written_in_place);
  // Without a write way the writer stays null while the refusal stays empty, so refused and not
  // open are told apart by the refusal.
  if (way) opening.writer = std::make_unique<platform::FileReplacement>(RunFileOpener::key(), name, *way);
  return opening;
}

RunFileOpening<platform::InPlaceFile> open_run_file_in_place(const std::string& name, FileRole role,
                                                            platform::InPlaceStart start, bool readable) {
  RunFileOpening<platform::InPlaceFile> opening;
  opening.refusal = refusal_of(name, role);
  // Not opened, as for any user a file it may not write.
  if (role == FileRole::log_file && read_only_file(name)) return opening;
  if (opening.refusal.empty()) opening.writer = platform::InPlaceFile(RunFileOpener::key(), name, start, readable);
  return opening;
}

bool replace_run_file(const std::string& name, FileRole role, std::string_view contents) {
  // The refusal is checked first, so a refused name is never replaced.
  return refusal_of(name, role).empty() && platform::replace_file_atomically(RunFileOpener::key(), name, contents);
}

void install_registry_store_writer() {
  platform::install_registry_writer([](const std::string& store, std::string_view text) {
    return replace_run_file(store, FileRole::registry_store, text);
  });
}

OwnedFile open_run_stream(const std::string& name, FileRole role, platform::InPlaceStart start) {
  RunFileOpening<platform::InPlaceFile> opening = open_run_file_in_place(name, role, start);
  if (!opening.writer.is_open()) return nullptr;
  // The stream now owns the descriptor; when no stream could be made, it is closed here instead.
  const int fd = opening.writer.release();
  OwnedFile file(platform::stream_for_slow_readers(fd));
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace vx
