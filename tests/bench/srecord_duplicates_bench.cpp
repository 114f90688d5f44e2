// Loading speed of S-record files of one record over and over beside files of as many distinct
// records, at 5, 20 and 100 MB: through the load driver (module 1) and the S-record image reader.
// Time per MB should not depend on the kind. Each time is the best of a few runs. Not a test: it
// judges nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/loading_bench.h"
#include "loaders/load_driver.h"
#include "loaders/srecord_image.h"

namespace {

constexpr std::size_t bytes_per_line = 32;
constexpr int runs = 3;

// An S3 line with a correct checksum, ended by CR LF.
std::string s3_line(std::uint32_t address, std::uint8_t first) {
  constexpr unsigned count = 4 + bytes_per_line + 1;
  unsigned sum = count;
  char field[16];
  std::snprintf(field, sizeof field, "S3%02X%08X", count, address);
  std::string line = field;
  for (int i = 0; i < 4; ++i) sum += address >> (8 * i) & 0xFF;
  for (std::size_t i = 0; i < bytes_per_line; ++i) {
    const auto byte = static_cast<std::uint8_t>(first + i);
    sum += byte;
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
  }
  std::snprintf(field, sizeof field, "%02X", ~sum & 0xFF);
  return line + field + "\r\n";
}

// Lines until the text holds `size` bytes: the same one each time, or each at the next address.
std::string records(std::size_t size, bool duplicates) {
  std::string text;
  text.reserve(size + 128);
  const std::string same = s3_line(0x10000, 0);
  for (std::uint32_t i = 0; text.size() < size; ++i) {
    text += duplicates ? same : s3_line(0x10000 + static_cast<std::uint32_t>(bytes_per_line) * i, static_cast<std::uint8_t>(i));
  }
  return text;
}


}  // namespace

int main() {
  vx::test::start_headless_loading();

  char pattern[] = "/tmp/vxbench-XXXXXX";
  const std::string directory = mkdtemp(pattern);
  const std::string name = directory + "/records.s19";
  std::printf("%8s  %-10s  %-26s  %9s  %9s\n", "MB", "records", "reader", "s", "s per MB");
  for (const std::size_t megabytes : {5u, 20u, 100u}) {
    std::vector<double> per_mb;
    for (const bool duplicates : {true, false}) {
      std::ofstream(name, std::ios::binary) << records(megabytes * 1'000'000, duplicates);
      const double driver = vx::test::best_seconds_of(
          runs, [&] { return vx::loaders::LOAD_OBJECT_FILE(vx::ShortText(name), vx::loaders::load_object_bytes); });
      const double image =
          vx::test::best_seconds_of(runs, [&] { return vx::loaders::read_srecord_image(vx::ShortText(name)); });
      vx::loaders::finish_object_loading();
      const char* kind = duplicates ? "duplicate" : "distinct";
      const auto mb = static_cast<double>(megabytes);
      std::printf("%8zu  %-10s  %-26s  %9.3f  %9.4f\n", megabytes, kind, "LOAD_OBJECT_FILE (module 1)", driver, driver / mb);
      std::printf("%8zu  %-10s  %-26s  %9.3f  %9.4f\n", megabytes, kind, "read_srecord_image", image, image / mb);
      per_mb.push_back(driver / mb);
      per_mb.push_back(image / mb);
    }
    std::printf("%8zu  ratio duplicate / distinct per MB: LOAD_OBJECT_FILE %.2f, read_srecord_image %.2f\n", megabytes,
                per_mb[0] / per_mb[2], per_mb[1] / per_mb[3]);
  }
  std::remove(name.c_str());
  rmdir(directory.c_str());
  return 0;
}
