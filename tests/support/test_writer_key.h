#pragma once

#include <string>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/in_place_file.h"
#include "platform/writer_key.h"

namespace vx::platform {

// Tests open files with the writers themselves; the programs only through the run's opener.
struct TestWriterKey {
  static WriterKey key() { return WriterKey(); }
};

// A lock that opens its file for rewrites through the in-place writer, as a run opens its
// serial-number file.
inline FileLock test_file_lock() {
  return FileLock([](const std::string& path) {
    return InPlaceFile(TestWriterKey::key(), path, InPlaceStart::existing, true).release();
  });
}

// The registry store's writer every test program installs at start (tests/support/test_main.cpp).
inline bool test_registry_writer(const std::string& store, std::string_view text) {
  return replace_file_atomically(TestWriterKey::key(), store, text);
}

}  // namespace vx::platform
