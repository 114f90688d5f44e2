/*
 * Keeps one dynamically loaded logic-programming library and its entry point, loading, calling and
 * releasing it through the platform library calls. Loading first releases any library already
 * held, so at most one is ever held. Calls go through only when both the library and its entry
 * were found.
 */
#include "interface/logic_programming_library.h"

namespace vx {
namespace {

LogicLibrary current_logic_library;

}  // namespace

LogicLibrary& logic_library() { return current_logic_library; }

void reset_logic_library() {
  if (current_logic_library.library != 0) platform::free_library(current_logic_library.library);
  current_logic_library = LogicLibrary{};
}

bool load_lattice_dll(const ShortText& library_name) {
  if (current_logic_library.library != 0) platform::free_library(current_logic_library.library);
  current_logic_library = LogicLibrary{};
  current_logic_library.library = platform::load_library(library_name.str());
  if (current_logic_library.library != 0) {
    current_logic_library.entry = reinterpret_cast<LatticeProgMain>(platform::library_entry(current_logic_library.library, lattice_entry_name));
  }
  // The bound flag is the only thing run_lattice_prog_main checks, so a library that loaded
  // without its entry stays unusable.
  current_logic_library.bound = current_logic_library.library != 0 && current_logic_library.entry != nullptr;
  return current_logic_library.bound;
}

std::uint16_t run_lattice_prog_main(std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3, std::uintptr_t a4,
                                    std::uintptr_t a5) {
  // With nothing bound, it returns 0 without calling out.
  if (!current_logic_library.bound) return 0;
  return current_logic_library.entry(a1, a2, a3, a4, a5);
}

// A library that loaded without its entry is released here as well.
void unload_lattice_dll() {
  if (current_logic_library.library != 0) platform::free_library(current_logic_library.library);
  current_logic_library = LogicLibrary{};
}

}  // namespace vx
