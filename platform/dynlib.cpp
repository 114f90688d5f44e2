/*
 * Resolves library names to handles and entry points: some names are served from tables of
 * in-process functions, and the rest go through dlopen and dlsym. load_library lower-cases the
 * name's file part and matches it against the fixed table first, then against the registered list.
 * A match gives a handle backed by that table's lookup function; anything else keeps the dlopen
 * handle. All state sits in one file-level DynlibState. Handles count up from 1, and 0 means
 * failure. The hide calls make a built-in library, or one entry in it, look absent. reset_dynlib
 * closes the dlopen handles and starts over with empty state.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/ftdi.h"
#include "platform/wdusb.h"

namespace vx::platform {
namespace {

// Pairs a file name with the function that resolves entry names inside that library.
struct BuiltinName {
  std::string name;  // lower case
  BuiltinLibrary entries;
};

// These are searched before the registered list, so a registered library with one of these names
// is never found. Two names share the wdusb lookup.
const BuiltinName builtin_libraries[] = {
    {"vxusbv1.dll", ftdi_library_entry},
    {"vxusbmgr.dll", wdusb_library_entry},
    {"wdapi900.dll", wdusb_library_entry},
};

// A built-in load sets builtin_name and entries; a dlopen load sets only dl_handle. library_entry
// chooses its path by which of these is set.
struct LoadedLibrary {
  std::string builtin_name;  // empty for a dlopen library
  BuiltinLibrary entries = nullptr;
  void* dl_handle = nullptr;
};

struct DynlibState {
  std::map<LibraryHandle, LoadedLibrary> loaded;
  // Starts at 1 because load_library reports failure as 0. free_library never hands a number back.
  LibraryHandle next_handle = 1;
  std::set<std::string> hidden_libraries;
  // Pairs a lower-cased library file part with an entry name, which is matched exactly as given.
  std::set<std::pair<std::string, std::string>> hidden_entries;
  std::vector<BuiltinName> registered;
};

DynlibState dynlib_state;

// The cast to unsigned char keeps std::tolower away from negative char values, which it does not
// accept.
std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Either separator counts, e.g. "dir\\WDAPI900.DLL" gives "WDAPI900.DLL", which lower() turns into
// "wdapi900.dll".
std::string_view file_part(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// The pointer may point into the registered vector, so it is valid only until that vector changes;
// load_library copies from it at once.
const BuiltinName* find_builtin(std::string_view file_name) {
  const std::string wanted = lower(file_part(file_name));
  for (const BuiltinName& candidate : builtin_libraries) {
    if (candidate.name == wanted) return &candidate;
  }
  for (const BuiltinName& candidate : dynlib_state.registered) {
    if (candidate.name == wanted) return &candidate;
  }
  return nullptr;
}

}  // namespace

LibraryHandle load_library(const std::string& file_name) {
  LoadedLibrary library;
  if (const BuiltinName* builtin = find_builtin(file_name)) {
    library.builtin_name = builtin->name;
    // Hiding is checked only here, so handles loaded before hide_builtin_library keep working.
    if (dynlib_state.hidden_libraries.contains(library.builtin_name)) return 0;
    library.entries = builtin->entries;
  } else {
    // RTLD_NOW makes unresolved symbols fail here rather than on first call. RTLD_LOCAL keeps the
    // library's symbols out of the global scope.
    library.dl_handle = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.dl_handle == nullptr) return 0;
  }
  const LibraryHandle handle = dynlib_state.next_handle++;
  dynlib_state.loaded.emplace(handle, std::move(library));
  return handle;
}

void* library_entry(LibraryHandle library, std::string_view name) {
  const auto found = dynlib_state.loaded.find(library);
  if (found == dynlib_state.loaded.end()) return nullptr;
  const LoadedLibrary& loaded = found->second;
  // dlopen libraries ignore hidden_entries. The name is copied to get a NUL-terminated string.
  if (loaded.dl_handle != nullptr) return dlsym(loaded.dl_handle, std::string(name).c_str());
  if (dynlib_state.hidden_entries.contains({loaded.builtin_name, std::string(name)})) return nullptr;
  return loaded.entries(name);
}

void free_library(LibraryHandle library) {
  const auto found = dynlib_state.loaded.find(library);
  if (found == dynlib_state.loaded.end()) return;
  // An unknown handle is ignored. Built-in libraries have nothing to close.
  if (found->second.dl_handle != nullptr) dlclose(found->second.dl_handle);
  dynlib_state.loaded.erase(found);
}

void register_builtin_library(std::string_view name, BuiltinLibrary entries) {
  // Duplicates are kept. find_builtin takes the first match, and unregister_builtin_library
  // removes every match.
  dynlib_state.registered.push_back({lower(file_part(name)), entries});
}

void unregister_builtin_library(std::string_view name) {
  const std::string wanted = lower(file_part(name));
  std::erase_if(dynlib_state.registered, [&](const BuiltinName& candidate) { return candidate.name == wanted; });
}

void hide_builtin_library(std::string_view name) { dynlib_state.hidden_libraries.insert(lower(file_part(name))); }

void hide_builtin_entry(std::string_view library, std::string_view entry) {
  dynlib_state.hidden_entries.insert({lower(file_part(library)), std::string(entry)});
}

// After the reset, numbering starts again at 1, so a handle taken earlier may later name a
// different library.
void reset_dynlib() {
  for (auto& [handle, library] : dynlib_state.loaded) {
    if (library.dl_handle != nullptr) dlclose(library.dl_handle);
  }
  dynlib_state = DynlibState{};
}

}  // namespace vx::platform
