#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/file_role.h"
#include "foundation/script_results.h"
#include "foundation/short_text.h"
#include "programmer/engine/step_check.h"

// The role each file has in this run. The command file, the log, the serial-number file, the
// algorithm file, the port list, the settings file, the registry store and the program's own files keep theirs: a run that read its own log as
// commands, or wrote log lines over its serial-number counter, lost the file for good. Any name,
// link or letter case that reaches a file is the same file; a device (/dev/null) has no role.
namespace vx::programmer {

// A holder is the place its name led to. The file there is looked at when a name is checked, never
// remembered: a file saved by a rename leaves its inode free for the next file made.
struct RoleHolder {
  FileRole role;
  // With every link resolved; for a file not made yet, the file its name would make.
  std::string path;
};

// The folder the program lies in and the names of its own files there (file-name patterns).
struct ProgramFiles {
  std::string directory;
  std::vector<std::string> patterns;
};

struct FileRoles {
  std::vector<RoleHolder> files;
  // Its own files, those made later included; nothing before claim_program_files.
  std::optional<ProgramFiles> program;
};

// True when both names reach one file (not a device): the same device and inode, or for a file not
// made yet the same place.
bool same_file(const ShortText& a, const ShortText& b);
// The role `roles` already gave the named file, when it is not `role`. An upload may be read back
// as an object file and an object file uploaded over.
std::optional<FileRole> other_role_of(const ShortText& name, FileRole role, const FileRoles& roles);
// "Error - The log file of this run cannot also be its serial-number file: x"
ShortText role_refusal(const ShortText& name, FileRole taken, FileRole wanted);
// Gives the named file its role in `roles` (the run's: for the rest of the run); the refusal when
// they already gave it another.
std::optional<ShortText> claim_file_role(const ShortText& name, FileRole role, FileRoles& roles);
// Gives the program at `program_path` and each of its own files beside it their role in `roles`.
void claim_program_files(const std::string& program_path, FileRoles& roles);
// A command's refusal of a name `roles` gave another role: the refusal's line and the command's
// result. Nothing is claimed.
StepCheck file_role_check(const ShortText& name, FileRole role, const ScriptResult& refused, const FileRoles& roles);
// The run-file opener's check (foundation/run_files.h): the refusal by the run's `roles` of the name
// for the role.
std::optional<std::string> run_file_refusal(const FileRoles& roles, const std::string& name, FileRole role);
// For a name a command takes from its line, before anything opens it: a file the run's `roles`
// gave another role ends the script with the command's result after the refusal.
void claim_named_file(const ShortText& name, FileRole role, const ScriptResult& refused, FileRoles& roles);

}  // namespace vx::programmer
