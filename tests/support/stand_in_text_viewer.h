#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// A desktop whose application for plain text is a script of the test's: `xdg-mime` in `tools`
// names its entry for text/plain (and nothing for any other question), and the entry, the only
// one in `data`/applications, runs "tools/text viewer" with the file. The help file is opened so.
namespace vx::test {

class StandInTextViewer {
 public:
  // `script` follows the viewer's "#!/bin/sh" line and gets the file as "$1".
  StandInTextViewer(const std::filesystem::path& folder, const std::string& script)
      : tools_(folder / "tools"), data_(folder / "data") {
    std::filesystem::create_directories(tools_);
    std::filesystem::create_directories(data_ / "applications");
    write_program("xdg-mime", query_script());
    write_program("text viewer", script);
    std::ofstream(data_ / "applications" / entry_id)
        << "[Desktop Entry]\nType=Application\nName=Text Viewer\nExec=\"" << viewer() << "\" %f\n";
  }

  static constexpr const char* entry_id = "vx-text-viewer.desktop";
  // The query's script: the entry for text/plain, nothing for any other question.
  static std::string query_script() {
    return "[ \"$*\" = 'query default text/plain' ] && echo " + std::string(entry_id) + "\n";
  }
  std::string viewer() const { return (tools_ / "text viewer").string(); }
  std::string tools() const { return tools_.string(); }

  // What a program needs to find the viewer: the tools first on PATH, the entry's folder alone.
  std::vector<std::pair<std::string, std::string>> variables() const {
    return {{"PATH", tools_.string() + ":/usr/bin:/bin"}, {"XDG_DATA_HOME", data_.string()},
            {"XDG_DATA_DIRS", data_.string()}};
  }
  std::vector<std::string> environment() const {
    std::vector<std::string> settings;
    for (const auto& [name, value] : variables()) settings.push_back(name + "=" + value);
    return settings;
  }

  // A script of the test's in place of the query or the viewer; an empty one removes it.
  void write_program(const std::string& name, const std::string& script) const {
    const std::filesystem::path program = tools_ / name;
    std::filesystem::remove(program);
    if (script.empty()) return;
    std::ofstream(program) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }

 private:
  std::filesystem::path tools_, data_;
};

}  // namespace vx::test
