#include "programmer/engine/upload_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/run_files.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "interface/target_operations.h"
#include "interface/target_read_cache.h"
#include "platform/atomic_file.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/line_words.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/range_parameters.h"
#include "programmer/engine/upload_records.h"

namespace vx::programmer {
namespace {

StepRefusal unopened_upload(const ShortText& name) {
  return {{"", "Unable to open file " + name + " for uploading."}, result::upload_not_opened};
}

// A byte the read service could not read is a lost reply: the file keeps 00 in its place and the
// run ends as a failed exchange does.

struct UnreadableBytes {
  std::uint32_t count = 0;
  std::int32_t first = 0;
};

[[noreturn]] void stop_upload(std::int32_t address, const ShortText& reason) {
  WRITE_TO_DEBUG(ShortText(five_backspaces) + address_to_hex5(static_cast<std::uint32_t>(address)) + " - ");
  WRITELN_TO_DEBUG(reason);
  internal_prog_halt(result::upload_cancelled);
}

// A file the upload could not write completely must never read as uploaded: the run ends on its
// input/output failure. A pipe that takes no more while the user cancels gives its write up: that
// is the cancel's, not the file's failure.
void check_written(std::int32_t address, bool written, const ShortText& name) {
  if (written) return;
  if (check_abort()) stop_upload(address, result::upload_cancelled.text);
  throw std::runtime_error("Cannot write upload file " + name.str());
}

bool regular_file_at(const ShortText& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Reads the range into the upload file and commits it; an upload that leaves bytes unread never
// replaces a file: over a file, or where another run's file took the free name before it, the
// file stays and `keeps_on_failure` is set, for its caller to keep what was read beside it.
void read_into_upload(EngineRun& run, std::int32_t start, std::int32_t end, const ShortText& name, platform::FileReplacement& file,
                      bool& keeps_on_failure) {
  WRITE_TO_DEBUG("Uploading to " + name + " .");
  WRITE_TO_DEBUG("\b Address $     ");

  const ModuleWindow window = current_module_window(run.module);
  UploadRecordWriter writer(file.stream());
  UnreadableBytes unreadable;
  writer.start_at(static_cast<std::uint32_t>(start));
  {
    const ReadCacheSwitch cache(false);
    std::int32_t address = start;
    // A cancel taken while a byte's read waits (its retries) is the upload's, at that byte.
    const CommandCancel cancelled_upload([&] { stop_upload(address, result::upload_cancelled.text); });
    for (std::int64_t a = start; a <= end; ++a) {
      address = static_cast<std::int32_t>(a);
      if ((address & 0xFF) == 0) {
        WRITE_TO_DEBUG(ShortText(five_backspaces) + address_to_hex5(static_cast<std::uint32_t>(address)));
      }
      if (address_in_module(window, address)) {
        const std::uint32_t device = window.device_address(address);
        const std::optional<std::uint8_t> byte = device_byte_value(read_device_byte(device));
        if (!byte && unreadable.count++ == 0) unreadable.first = address;
        writer.add_upload_byte(byte.value_or(0x00));
      } else {
        writer.flush_upload_record();
        writer.start_at(static_cast<std::uint32_t>(address) + 1);
      }
      check_written(address, !file.stream().fail(), name);
      if (check_abort_when_due()) stop_upload(address, result::upload_cancelled.text);
    }
    writer.flush_upload_record();
    check_written(end, !file.stream().fail(), name);
    const bool failed = unreadable.count != 0;
    using Taking = platform::FileReplacement::Taking;
    bool committed = failed && keeps_on_failure;
    if (!committed) committed = commit_whole_file(file, failed ? Taking::only_where_free : Taking::any_file);
    // The new file still open: the name it was to take holds another run's file now.
    if (!committed && failed && file.is_open()) keeps_on_failure = committed = true;
    restore_address_page(run);
    check_written(end, committed, name);
  }
  WRITE_TO_DEBUG(ShortText(five_backspaces) + address_to_hex5(static_cast<std::uint32_t>(end) + 1) + ". ");
  if (unreadable.count == 0 || !keeps_on_failure) WRITELN_TO_DEBUG("Uploaded.");
  if (file.replaced_another_file()) {
    WRITELN_TO_DEBUG("Another run wrote " + name + " during this upload: this upload, the last whole one, replaced it.");
  }
  if (unreadable.count != 0) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Error - Bytes not read: " + long_to_str(static_cast<std::int32_t>(unreadable.count)) +
                     ", the first at address $" + address_to_hex5(static_cast<std::uint32_t>(unreadable.first)) +
                     " (uploaded as 00).");
    internal_prog_halt(result::interface_silent);
  }
}

// A name too long for the line goes on a line of its own, the copy by its name in the folder: a cut
// line would show neither.
void write_kept_line(const ShortText& name, const std::optional<std::string>& kept) {
  const std::string left = " is left as it was; ";
  const std::string copy = kept ? "what was read is kept in " + *kept + "." : "no copy of what was read could be kept.";
  const std::string line = "The file " + name.str() + left + copy;
  if (line.size() <= ShortText::max_length) {
    WRITELN_TO_DEBUG(ShortText(line));
    return;
  }
  if (!kept) {
    WRITELN_TO_DEBUG("The file on the next line" + left + "no copy of what was read could be kept:");
    WRITELN_TO_DEBUG(name);
    return;
  }
  WRITELN_TO_DEBUG("The file on the next line" + left + "what was read is kept beside it, in the file on the line after it:");
  WRITELN_TO_DEBUG(name);
  WRITELN_TO_DEBUG(ShortText(kept->substr(kept->rfind('/') + 1)));
}

}  // namespace

ShortText upload_name(const ShortText& rest_of_line) {
  std::size_t first = 0;
  std::size_t last = rest_of_line.size();
  while (first < last && static_cast<unsigned char>(rest_of_line[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(rest_of_line[last - 1]) <= ' ') --last;
  return rest_of_line.substr(first, last - first);
}

StepCheck upload_file_check(const ShortText& rest_of_line, bool cut, const FileRoles& roles, platform::WriteWay* way) {
  const ShortText name = upload_name(rest_of_line);
  // A cut name is another file: it is never created or replaced.
  const std::optional<ShortText> reason = name_refusal_reason(rest_of_line, cut);
  if (!reason) {
    if (StepCheck refusal = file_role_check(name, FileRole::upload_file, result::upload_not_opened, roles)) return refusal;
    // A device or a pipe is written as it comes.
    const std::optional<platform::WriteWay> found =
        platform::whole_write_way(name.str(), platform::SpecialTarget::written_in_place);
    if (found) {
      if (way != nullptr) *way = *found;
      return std::nullopt;
    }
  }
  StepRefusal refusal = unopened_upload(name);
  if (reason) refusal.lines.push_back(*reason);
  return refusal;
}

StepCheck upload_range_check(const ShortText& parameters, bool cut, const ModuleWindow& window, ShortText* name,
                             const FileRoles& roles, platform::WriteWay* way) {
  ParameterRange range;
  if (StepCheck refusal = window_range_check(parameters, window, &range)) return refusal;
  const ShortText rest = parameters.substr(std::min(range.cursor - 1, parameters.size()));
  if (name != nullptr) *name = upload_name(rest);
  return upload_file_check(rest, cut, roles, way);
}

void upload_module(EngineRun& run, std::int32_t start, std::int32_t end, const UploadTarget& target) {
  const ShortText& name = target.name;
  const platform::WriteWay way = target.way;
  claim_file_role(name, FileRole::upload_file, run.roles);
  // The upload goes to a new file that takes the old one's place only once it is whole: an upload
  // that ends early, or two stations uploading to one file at once, never leave a mixed file.
  bool keeps_on_failure = way != platform::WriteWay::written_in_place && regular_file_at(name);
  const std::unique_ptr<platform::FileReplacement> opened = open_whole_run_file(name.str(), FileRole::upload_file).writer;
  END_DEBUG_LINE();
  if (!opened || !opened->is_open()) halt_on_refusal(unopened_upload(name));
  platform::FileReplacement& file = *opened;
  // An upload that fails never replaces a file: what it read is kept beside it.
  const auto keep_what_was_read = [&] {
    if (!keeps_on_failure) return;
    // Said once, by whichever way of ending comes first.
    keeps_on_failure = false;
    const std::optional<std::string> kept = file.keep_beside();
    END_DEBUG_LINE();
    write_kept_line(name, kept);
  };
  const HaltNote failed_upload(keep_what_was_read);
  try {
    read_into_upload(run, start, end, name, file, keeps_on_failure);
  } catch (...) {
    keep_what_was_read();
    throw;
  }
}

void upload_range(EngineRun& run, const UploadRangeLine& line) {
  upload_module(run, line.range.start, line.range.end, line.file);
}

}  // namespace vx::programmer
