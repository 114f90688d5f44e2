#include "foundation/run_files.h"

#include <cstdio>
#include <unistd.h>

#include "platform/registry.h"

namespace vx {

// The one maker of the writers' keys: the openings below hand them on.
class RunFileOpener {
 public:
  static platform::WriterKey key() { return {}; }
};

namespace {

RunFileRoleCheck& role_check() {
  static RunFileRoleCheck check;
  return check;
}

std::string refusal_of(const std::string& name, FileRole role) {
  if (!role_check()) return {};
  return role_check()(name, role).value_or("");
}

}  // namespace

void set_run_file_role_check(RunFileRoleCheck check) { role_check() = std::move(check); }

RunFileOpening<std::unique_ptr<platform::FileReplacement>> open_whole_run_file(const std::string& name, FileRole role) {
  RunFileOpening<std::unique_ptr<platform::FileReplacement>> opening;
  opening.refusal = refusal_of(name, role);
  if (!opening.refusal.empty()) return opening;
  const std::optional<platform::WriteWay> way = platform::whole_write_way(name, platform::SpecialTarget::written_in_place);
  if (way) opening.writer = std::make_unique<platform::FileReplacement>(RunFileOpener::key(), name, *way);
  return opening;
}

RunFileOpening<platform::InPlaceFile> open_run_file_in_place(const std::string& name, FileRole role,
                                                            platform::InPlaceStart start, bool readable) {
  RunFileOpening<platform::InPlaceFile> opening;
  opening.refusal = refusal_of(name, role);
  if (opening.refusal.empty()) opening.writer = platform::InPlaceFile(RunFileOpener::key(), name, start, readable);
  return opening;
}

bool replace_run_file(const std::string& name, FileRole role, std::string_view contents) {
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
  const int fd = opening.writer.release_to_stream();
  OwnedFile file(fdopen(fd, start == platform::InPlaceStart::appended ? "ab" : "wb"));
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace vx
