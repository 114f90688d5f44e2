/*
 * Keeps the latest upload the checked lines make to each file, so that later lines reading that
 * file can be checked before it is written. The file's image is built in memory once, with records
 * over the uploaded addresses inside the module, and refusals that name the image are renamed to
 * the file the commands use.
 */
#include "programmer/script/script_uploads.h"

#include <algorithm>
#include <sstream>

#include "programmer/engine/file_roles.h"
#include "programmer/engine/upload_records.h"

namespace vx::programmer {
namespace {

// The upload's lines, each byte written as FF (no check of addresses reads it): a record breaks
// where an address lies outside the module, as the upload's own do.
std::string upload_text(const ModuleWindow& window, std::int32_t start, std::int64_t end) {
  std::ostringstream text;
  UploadRecordWriter writer(text);
  writer.start_at(static_cast<std::uint32_t>(start));
  for (std::int64_t a = start; a <= end; ++a) {
    const auto address = static_cast<std::int32_t>(a);
    if (address_in_module(window, address)) {
      writer.add_upload_byte(0xFF);
    } else {
      // An address outside the module ends the current record, and the next record starts past it:
      // from 0x100 to 0x105 with 0x102 outside, the records cover 0x100-0x101 and 0x103-0x105.
      writer.flush_upload_record();
      writer.start_at(static_cast<std::uint32_t>(address) + 1);
    }
  }
  writer.flush_upload_record();
  return text.str();
}

}  // namespace

StepRefusal ScriptUploads::Image::as_the_commands(StepRefusal refusal) const {
  const auto renamed = [this](ShortText& line) {
    std::string text = line.str();
    // Each appearance of the image's name becomes the upload's name; the search resumes after the
    // inserted text, and an empty name changes nothing.
    for (std::size_t at = text.find(name.view()); !name.empty() && at != std::string::npos;
         at = text.find(name.view(), at + upload_name.size())) {
      text.replace(at, name.size(), upload_name.str());
    }
    line = ShortText(text);
  };
  for (ShortText& line : refusal.lines) renamed(line);
  renamed(refusal.why);
  return refusal;
}

std::vector<ScriptUploads::Upload>::const_iterator ScriptUploads::last_upload_to(const ShortText& name) const {
  return std::find_if(uploads_.begin(), uploads_.end(),
                      [&name](const Upload& upload) { return upload.name == name || same_file(upload.name, name); });
}

void ScriptUploads::upload(const ShortText& name, const ModuleWindow& window, std::int32_t start, std::int64_t end,
                           bool holds_records) {
  // Only the latest upload to a file counts; an upload holding no records drops the earlier entry,
  // so writes then answers false.
  const auto earlier = last_upload_to(name);
  if (earlier != uploads_.end()) uploads_.erase(earlier);
  if (holds_records) uploads_.push_back({name, window, start, end, nullptr});
}

bool ScriptUploads::writes(const ShortText& name) const { return last_upload_to(name) != uploads_.end(); }

std::optional<ScriptUploads::Image> ScriptUploads::image(const ShortText& name) {
  const auto found = last_upload_to(name);
  if (found == uploads_.end()) return std::nullopt;
  Upload& upload = uploads_[static_cast<std::size_t>(found - uploads_.begin())];
  if (!upload.image) {
    std::string text = upload_text(upload.window, upload.start, upload.end);
    // Images are keyed by their text, so uploads with the same records share one memory file.
    std::shared_ptr<const platform::MemoryFile>& file = images_[text];
    if (!file) file = std::make_shared<const platform::MemoryFile>(text);
    upload.image = file;
  }
  return Image{ShortText(upload.image->name()), upload.name};
}

}  // namespace vx::programmer
