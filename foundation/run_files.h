#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/file_role.h"
#include "foundation/owned_file.h"
#include "platform/atomic_file.h"
#include "platform/in_place_file.h"

// The one way to a handle that writes a file of the run: the writers take a key only this opener
// makes (platform/writer_key.h). Each opening names the file's role and is checked against the
// run's roles; the role and the file decide the writer: an upload or a port list is written whole
// (a device, a pipe or a descriptor in place), a log, a trace or a serial-number file in place, as
// it goes, a settings file, the registry store, a command file or a command table replaced at once.
namespace vx {

// The refusal of a name for a role ("Error - The log file of this run cannot also be its upload
// file: x"); nothing when the role may write it. A program that keeps roles sets its own; without
// one every name may be written.
using RunFileRoleCheck = std::function<std::optional<std::string>(const std::string& name, FileRole role)>;
void set_run_file_role_check(RunFileRoleCheck check);

// Why the name is never written, whatever role the run gives it: a descriptor the program opened
// itself (its lock, its signal pipe) by any spelling. Nothing when it may be.
std::optional<std::string> held_file_refusal(const std::string& name);

// What an opening gives: the writer, or why there is none.
template <typename Writer>
struct RunFileOpening {
  Writer writer;
  // The role refusal; empty when the role was allowed (the writer may still not be open).
  std::string refusal;
};

// For an upload or a port list: written whole, or in place where the name leads to a device, a
// pipe or a descriptor. Not open when the file cannot be written that way.
RunFileOpening<std::unique_ptr<platform::FileReplacement>> open_whole_run_file(const std::string& name, FileRole role);
// For a log, a trace or a serial-number file: written as it goes from `start`.
RunFileOpening<platform::InPlaceFile> open_run_file_in_place(const std::string& name, FileRole role,
                                                            platform::InPlaceStart start, bool readable = false);
// For a file replaced in one step by `contents` (platform::replace_file_atomically): false when
// the role refuses the name or the file could not be replaced.
bool replace_run_file(const std::string& name, FileRole role, std::string_view contents);
// The registry store's changes go through replace_run_file as the registry store.
void install_registry_store_writer();
// A trace's C stream on open_run_file_in_place; null when refused or not opened.
OwnedFile open_run_stream(const std::string& name, FileRole role, platform::InPlaceStart start);

}  // namespace vx
