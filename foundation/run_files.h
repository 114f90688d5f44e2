#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/file_role.h"
#include "foundation/owned_file.h"
#include "platform/atomic_file.h"
#include "platform/in_place_file.h"

// The one way to a handle that writes a file of the run. Each opening names the file's role and
// is checked against the run's roles; the role and the file decide the writer: an upload or a
// port list is written whole (a device, a pipe or a descriptor in place), a log, a trace or a
// serial-number file in place, as it goes.
namespace vx {

// The refusal of a name for a role ("Error - The log file of this run cannot also be its upload
// file: x"); nothing when the role may write it. A program that keeps roles sets its own; without
// one every name may be written.
using RunFileRoleCheck = std::function<std::optional<std::string>(const std::string& name, FileRole role)>;
void set_run_file_role_check(RunFileRoleCheck check);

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
// A trace's C stream on open_run_file_in_place; null when refused or not opened.
OwnedFile open_run_stream(const std::string& name, FileRole role, platform::InPlaceStart start);

}  // namespace vx
