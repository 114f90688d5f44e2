#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/short_text.h"
#include "platform/memory_file.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/step_check.h"

// What the files the script's uploads write will hold when a later line reads them: the records
// each upload writes, at the addresses it reads (UR its range, UM its module, by the module of its
// own line). Their bytes are the part's, which only the upload will read.
namespace vx::programmer {

class ScriptUploads {
 public:
  // An upload of object addresses start..end with the module `window`; one written in place (a
  // device, a pipe) leaves nothing there to read.
  void upload(const ShortText& name, const ModuleWindow& window, std::int32_t start, std::int64_t end, bool holds_records);
  // An upload before this line leaves its records in the file the name leads to.
  bool writes(const ShortText& name) const;

  // The records an upload leaves, as a file in memory that the object-file checks open by its
  // name as they open a file on a disk.
  struct Image {
    // Empty when the system could make no file in memory.
    ShortText name;
    ShortText upload_name;
    // A refusal of the image as the command gives it of the file: the image's name is the upload's.
    StepRefusal as_the_commands(StepRefusal refusal) const;
  };
  // What the last upload to the file the name leads to leaves there; none when no upload before
  // this line writes it. Uploads of the same records share one image, made once.
  std::optional<Image> image(const ShortText& name);

 private:
  struct Upload {
    ShortText name;
    ModuleWindow window;
    std::int32_t start = 0;
    std::int64_t end = 0;
    // Made when a line first reads it.
    std::shared_ptr<const platform::MemoryFile> image;
  };
  std::vector<Upload>::const_iterator last_upload_to(const ShortText& name) const;

  // One for each file: a later upload to it takes the earlier one's place.
  std::vector<Upload> uploads_;
  // By their text; kept while the check lasts, so an image's name is never another's.
  std::map<std::string, std::shared_ptr<const platform::MemoryFile>> images_;
};

}  // namespace vx::programmer
