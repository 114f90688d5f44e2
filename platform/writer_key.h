#pragma once

namespace vx {
class RunFileOpener;
}  // namespace vx

namespace vx::platform {

// What every file writer takes (FileReplacement, InPlaceFile, replace_file_atomically, a FileLock
// that rewrites): only the run's opener (foundation/run_files.h) makes one, so each file a program
// writes is opened there, for its role. Tests make theirs through TestWriterKey
// (tests/support/test_writer_key.h).
class WriterKey {
 private:
  WriterKey() = default;
  friend class vx::RunFileOpener;
  friend struct TestWriterKey;
};

}  // namespace vx::platform
