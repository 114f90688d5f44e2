#include "programmer/engine/file_roles.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "interface/interface_reset.h"
#include "platform/atomic_file.h"

namespace vx::programmer {
namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A name as the run will use it: what exists there, and where it lies.
struct FilePlace {
  bool device = false;
  std::optional<FileIdentity> identity;
  std::string path;
};

std::optional<FileIdentity> identity_of(const std::string& path, bool& device) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  device = !S_ISREG(status.st_mode);
  return FileIdentity{status.st_dev, status.st_ino};
}

FilePlace named_file(const ShortText& name) {
  FilePlace file;
  file.identity = identity_of(name.str(), file.device);
  // The very place an upload to the name replaces.
  file.path = platform::path_behind_links(name.str());
  return file;
}

// A file given a role may since have been replaced at its place (a settings file is saved by a
// rename): the file there now is it, and the file it was is no longer.
bool holds(const RoleHolder& holder, const FilePlace& file) {
  if (file.path == holder.path) return true;
  if (!file.identity) return false;
  bool device = false;
  return file.identity == identity_of(holder.path, device);
}

// One of the program's own files, or a file a name would make in their place.
bool program_file_place(const ProgramFiles& program, const std::string& path) {
  const std::filesystem::path place(path);
  if (place.parent_path() != program.directory) return false;
  const std::string name = place.filename().string();
  return std::any_of(program.patterns.begin(), program.patterns.end(),
                     [&](const std::string& pattern) { return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0; });
}

// The list the build writes beside the programs, of every file it put there: programs, tools,
// firmware, algorithm and desktop files, the reference. A name is taken as it stands, never as a
// pattern; a list larger than any the build writes is not read.
std::vector<std::string> names_the_build_put_beside(const std::string& directory) {
  constexpr std::uintmax_t list_limit = 64 * 1024;
  const std::filesystem::path list = std::filesystem::path(directory) / "beside-programs.lst";
  std::error_code error;
  std::vector<std::string> names;
  if (!std::filesystem::is_regular_file(list, error) || std::filesystem::file_size(list, error) > list_limit || error) {
    return names;
  }
  std::ifstream file(list);
  for (std::string name; std::getline(file, name);) {
    if (name.empty() || name.find_first_of("*?[\\") != std::string::npos) continue;
    names.push_back(name);
  }
  return names;
}

bool may_share(FileRole a, FileRole b) {
  const auto upload_or_object = [](FileRole role) { return role == FileRole::upload_file || role == FileRole::object_file; };
  // The run reads the program's own files, and may read one as it reads any file.
  const auto read_only = [](FileRole role) {
    return role == FileRole::command_file || role == FileRole::algorithm_file || role == FileRole::object_file ||
           role == FileRole::settings_file;
  };
  const auto program_and_read = [&](FileRole x, FileRole y) { return x == FileRole::program_file && read_only(y); };
  return a == b || (upload_or_object(a) && upload_or_object(b)) || program_and_read(a, b) || program_and_read(b, a);
}

ShortText role_text(FileRole role) {
  switch (role) {
    case FileRole::command_file: return "command file";
    case FileRole::log_file: return "log file";
    case FileRole::serial_number_file: return "serial-number file";
    case FileRole::algorithm_file: return "algorithm file";
    case FileRole::port_list: return "port list";
    case FileRole::settings_file: return "settings file";
    case FileRole::upload_file: return "upload file";
    case FileRole::object_file: return "object file";
    case FileRole::registry_store: return "registry store";
    case FileRole::program_file: return "programmer's own file";
    case FileRole::trace_file: return "trace file";
    case FileRole::command_table: return "command table";
  }
  return "file";
}

}  // namespace

bool same_file(const ShortText& a, const ShortText& b) {
  const FilePlace first = named_file(a);
  const FilePlace second = named_file(b);
  if (first.device || second.device) return false;
  return first.path == second.path || (first.identity && first.identity == second.identity);
}

std::optional<FileRole> other_role_of(const ShortText& name, FileRole role, const FileRoles& roles) {
  const FilePlace file = named_file(name);
  if (file.device) return std::nullopt;
  for (const RoleHolder& holder : roles.files) {
    if (!may_share(holder.role, role) && holds(holder, file)) return holder.role;
  }
  if (roles.program && !may_share(FileRole::program_file, role) && program_file_place(*roles.program, file.path)) {
    return FileRole::program_file;
  }
  return std::nullopt;
}

ShortText role_refusal(const ShortText& name, FileRole taken, FileRole wanted) {
  // The name last: a long one is what gets cut.
  if (taken == FileRole::program_file) {
    return "Error - A file the programmer reads beside itself cannot also be this run's " + role_text(wanted) + ": " + name;
  }
  return "Error - The " + role_text(taken) + " of this run cannot also be its " + role_text(wanted) + ": " + name;
}

std::optional<ShortText> claim_file_role(const ShortText& name, FileRole role, FileRoles& roles) {
  if (const std::optional<FileRole> taken = other_role_of(name, role, roles)) return role_refusal(name, *taken, role);
  const FilePlace file = named_file(name);
  if (!file.device) roles.files.push_back({role, file.path});
  return std::nullopt;
}

void claim_program_files(const std::string& program_path, FileRoles& roles) {
  const std::filesystem::path program(platform::path_behind_links(program_path));
  ProgramFiles files{program.parent_path().string(), update_file_patterns()};
  files.patterns.push_back(program.filename().string());
  for (std::string& name : names_the_build_put_beside(files.directory)) files.patterns.push_back(std::move(name));
  files.patterns.emplace_back("CQLLVIDM.DEF");
  // The default desktops CQLLVIDM.DEF names and the settings file.
  files.patterns.emplace_back("*.DSK");
  std::error_code error;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(files.directory, error)) {
    if (!program_file_place(files, entry.path().string())) continue;
    roles.files.push_back({FileRole::program_file, platform::path_behind_links(entry.path().string())});
  }
  roles.program = std::move(files);
}

StepCheck file_role_check(const ShortText& name, FileRole role, const ScriptResult& refused, const FileRoles& roles) {
  const std::optional<FileRole> taken = other_role_of(name, role, roles);
  if (!taken) return std::nullopt;
  return StepRefusal{{"", role_refusal(name, *taken, role)}, refused};
}

std::optional<std::string> run_file_refusal(const FileRoles& roles, const std::string& name, FileRole role) {
  const std::optional<FileRole> taken = other_role_of(ShortText(name), role, roles);
  if (!taken) return std::nullopt;
  return role_refusal(ShortText(name), *taken, role).str();
}

void claim_named_file(const ShortText& name, FileRole role, const ScriptResult& refused, FileRoles& roles) {
  if (const StepCheck refusal = file_role_check(name, role, refused, roles)) halt_on_refusal(*refusal);
  claim_file_role(name, role, roles);
}

}  // namespace vx::programmer
