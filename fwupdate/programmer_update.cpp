#include "fwupdate/programmer_update.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "fwupdate/programmer_files.h"
#include "fwupdate/update_decision.h"
#include "fwupdate/update_hold.h"
#include "fwupdate/update_progress.h"
#include "interface/crc32.h"
#include "interface/ethernet_devices.h"
#include "interface/firmware_request.h"
#include "interface/interface_reset.h"
#include "interface/programmer_link.h"
#include "interface/programmer_writes.h"
#include "loaders/object_image.h"

namespace vx::fwupdate {
namespace {

using Records = std::vector<FirmwareRecord>;

constexpr std::int32_t reset_wait_ms = 5500;
constexpr std::uint8_t intermediate_mode = 3, kernel_mode = 2, upgrade_mode = 4;
constexpr std::uint8_t first_section1_block = 16, last_block = 23, first_kernel_block = 8, last_kernel_block = 15,
                       first_section2_block = 11;
constexpr std::uint8_t trace_interface = 1;
constexpr std::size_t version_length = 4;

const char* const success_line = "Success.";
const char* const too_big = "Firmware is too big for current updating mechanism.";
const char* const invalid_data_line = "The Update File contains invalid data.";
const char* const reset_failed = "Failure after resetting device.";
const char* const programming_failed = "Error occured during programming firmware.";
const char* const kernel_missing = "Error: Required Kernel image does not exist";
const char* const no_upgrade_files =
    "Unable to locate upgrade firmware files or upgrade firmware files support different format.";
const char* const fpga_failed = "Failed Updating FPGA design, resetting device.  Please try again.";

bool fail(const ShortText& line) {
  update_status(line);
  return false;
}

// A refusal made before anything is erased that no retry can mend (the file itself, or no file to
// take): a retry would refuse again, so none is offered.
bool refuse(const ShortText& line) {
  update_decision().retry_futile = true;
  return fail(line);
}

// The records of a file in address order, the object records cleared again.
FirmwareFile load_records(const ShortText& name) {
  FirmwareFile file = read_firmware_file(name);
  loaders::clear_object_image();
  std::erase_if(file.records, [](const FirmwareRecord& record) { return record.bytes.empty(); });
  return file;
}

// The step's own line, then what is wrong with the file; false.
bool refuse_programmer_file(const ShortText& line, const FirmwareFile& file) {
  update_status(line);
  return refuse(file.fault_line);
}

// The file's data lines from `first` below `last`.
FirmwareFile lines_between(const FirmwareFile& file, std::uint64_t first, std::uint64_t last) {
  FirmwareFile part;
  part.name = file.name;
  for (const loaders::RecordLine& line : file.lines) {
    if (line.address >= first && line.address < last) part.lines.push_back(line);
  }
  return part;
}

// A region's image is one unbroken run from 0x400, where the programmer starts it and checks its
// CRC: anything else would leave the erased blocks without a working image.
std::optional<ShortText> image_fault(const FirmwareFile& file) { return line_breaking_run(file, image_start_offset); }

// The file is chosen by its name's version and the programmer later answers with its image's: where
// the image carries another, every run would erase and rewrite the programmer again, and no retry
// can mend that. An image without a readable version text is not refused for it.
std::optional<ShortText> version_refusal(std::span<const FirmwareRecord> records, const ShortText& name) {
  const std::optional<ShortText> carried = image_version_text(records);
  const ShortText named = version_text(update_decision().update_file_version);
  if (!carried || *carried == named) return std::nullopt;
  return version_disagreement_line(*carried, named, name);
}

bool write_bytes(const StepPermit& permit, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  return sap_write_memory(permit, address, static_cast<std::uint16_t>(bytes.size()), bytes) != 0;
}

bool erase_blocks(const StepPermit& permit, std::uint8_t first, std::uint8_t last) {
  for (std::uint8_t block = first; block <= last; ++block) {
    if (sap_erase_block(permit, block) == 0) return false;
  }
  return true;
}

bool reset_and_identify() {
  sap_reset_device(reset_wait_ms);
  return sap_check_identity() == sap_ok;
}

ShortText running_version() {
  ShortText version;
  sap_query_version(version, 255);
  return version.substr(0, version_length);
}

// A new image that does not start leaves the old one answering: the update has not taken.
bool runs_file_version() {
  const ShortText expected = version_text(update_decision().update_file_version);
  const ShortText running = running_version();
  if (running == expected) return true;
  update_status("Version " + running + " runs after the reset, not " + expected + ".");
  return fail(reset_failed);
}

// The running CRC and length of records written so far.
struct Written {
  std::uint32_t crc = 0, length = 0;
  void add(const FirmwareRecord& record) {
    crc32_update(record.bytes.data(), static_cast<std::uint16_t>(record.bytes.size()), crc);
    length += static_cast<std::uint32_t>(record.bytes.size());
  }
};

// The files of a staged update, loaded before anything is erased.
struct StagedFiles {
  std::optional<Records> secondary, primary;
  Records upgrade;
  std::vector<PlacedRecord> placed;
};

ShortText kernel_file(const char* extension) { return firmware_request().kernel_file_base + extension; }

// A kernel file, or the lines of its missing or oversized file and nothing.
std::optional<Records> load_kernel(const char* extension, bool (*fits)(std::span<const FirmwareRecord>)) {
  FirmwareFile file = load_records(kernel_file(extension));
  if (file.fault) {
    update_status("Looking for kernel file: " + kernel_file(extension));
    refuse_programmer_file(kernel_missing, file);
    return std::nullopt;
  }
  if (!fits(file.records)) {
    update_status("Looking for kernel file: " + kernel_file(extension));
    update_status("Successful");
    refuse(too_big);
    return std::nullopt;
  }
  if (const std::optional<ShortText> fault = image_fault(file)) {
    update_status("Looking for kernel file: " + kernel_file(extension));
    update_status("Successful");
    update_status(invalid_data_line);
    refuse(*fault);
    return std::nullopt;
  }
  return std::move(file.records);
}

std::optional<StagedFiles> load_staged_files(bool with_kernels) {
  StagedFiles files;
  if (with_kernels) {
    files.secondary = load_kernel(".002", secondary_kernel_fits);
    if (!files.secondary) return std::nullopt;
    files.primary = load_kernel(".001", primary_kernel_fits);
    if (!files.primary) return std::nullopt;
  }
  FirmwareFile upgrade = load_records(update_decision().en2_file_name);
  if (upgrade.fault) {
    update_status("Looking for update files... ");
    refuse_programmer_file(no_upgrade_files, upgrade);
    return std::nullopt;
  }
  files.upgrade = std::move(upgrade.records);
  std::optional<std::vector<PlacedRecord>> placed = place_upgrade_records(files.upgrade);
  if (!placed) {
    update_status("Looking for update files... ");
    update_status(success_line);
    refuse(too_big);
    return std::nullopt;
  }
  files.placed = std::move(*placed);
  // Section 2 runs unbroken from the record that opens it.
  const auto second = std::find_if(files.placed.begin(), files.placed.end(),
                                   [](const PlacedRecord& record) { return record.section == 1; });
  constexpr std::uint64_t beyond = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t section2_first = second == files.placed.end() ? beyond : second->record->address;
  std::optional<ShortText> fault = image_fault(lines_between(upgrade, 0, section2_first));
  if (!fault && second != files.placed.end()) {
    fault = line_breaking_run(lines_between(upgrade, section2_first, beyond), section2_first);
  }
  if (!fault) fault = version_refusal(files.upgrade, upgrade.name);
  if (fault) {
    update_status("Looking for update files... ");
    update_status(success_line);
    update_status(invalid_data_line);
    refuse(*fault);
    return std::nullopt;
  }
  return files;
}

// Records written from `region` on, each announced at its image address plus `shown`.
bool program_kernel_records(const StepPermit& permit, const Records& records, std::uint32_t region, std::uint32_t shown,
                            Written& written) {
  update_status("Programming firmware...  ");
  for (const FirmwareRecord& record : records) {
    written.add(record);
    update_status("Programming $" + hex_long(record.address + shown));
    if (!write_bytes(permit, region + record.address, record.bytes)) return fail(programming_failed);
  }
  update_status("Done.");
  return true;
}

// "Failed!" when the programmer refuses the trailer; the caller decides whether that ends the step.
bool write_trailer(const StepPermit& permit, std::uint32_t address, const Written& written) {
  if (!write_bytes(permit, address, length_crc_trailer(written.length, written.crc))) {
    update_status("Failed!");
    return false;
  }
  update_status("Transferred " + long_to_str(static_cast<std::int32_t>(written.length)) + " bytes");
  return true;
}

bool update_kernel_secondary(const StepPermit& permit, const Records& kernel, bool unlock) {
  update_status("Looking for kernel file: " + kernel_file(".002"));
  update_status("Successful");
  update_status("Erasing SECONDARY firmware block...  ");
  if (unlock && sap_select_mode(intermediate_mode) == 0) {
    return fail("Unable to unlock Intermediate Kernel firmware block.");
  }
  if (!erase_blocks(permit, first_section1_block, last_block)) return fail("Failed Erasing Secondary Firmware.");
  update_status("Done.");
  Written written;
  if (!program_kernel_records(permit, kernel, section1_start, shown_upgrade_offset, written)) return false;
  write_trailer(permit, upgrade_trailer, written);
  if (!reset_and_identify()) return fail(reset_failed);
  if (sap_range_crc(section1_start + image_start_offset, written.length) != written.crc) {
    return fail("Failed on verifying the CRC of firmware");
  }
  return true;
}

bool update_kernel_primary(const StepPermit& permit, const Records& kernel) {
  if (upper_case(sap_get_kernel_name()) != "INTERMEDIATE") {
    return fail("Failed to program into secondary region, try again.");
  }
  update_status("Looking for kernel file: " + kernel_file(".001"));
  update_status("Successful");
  update_status("Erasing PRIMARY firmware block...  ");
  if (sap_select_mode(kernel_mode) == 0) return fail("Unable to unlock Primary Plus Kernel firmware block.");
  if (!erase_blocks(permit, first_kernel_block, last_kernel_block)) return fail("Failed Erasing Primary Plus Kernel.");
  update_status("Done.");
  Written written;
  if (!program_kernel_records(permit, kernel, primary_start, shown_primary_offset, written)) return false;
  // Without its trailer the primary kernel would not start: the intermediate one must stay.
  if (!write_trailer(permit, primary_kernel_trailer, written)) return false;
  if (sap_range_crc(primary_start + image_start_offset, written.length) != written.crc) {
    return fail("Failed on verifying the CRC of the primary image");
  }
  if (sap_select_mode(upgrade_mode) == 0) return fail("Unable to unlock firmware block.");
  if (sap_erase_block(permit, last_block) == 0) return fail("Unable to erase firmware block.");
  const std::uint8_t invalid_trailer[] = {0, 0, 0, 1, 0, 0, 0, 1};
  if (!write_bytes(permit, upgrade_trailer, invalid_trailer)) update_status("Failed!");
  if (!reset_and_identify()) return fail(reset_failed);
  if (upper_case(sap_get_kernel_name()) != "PRIMARY") return fail("Failed to program into primary region, try again.");
  return true;
}

bool transfer_upgrade_firmware(const StepPermit& permit, const StagedFiles& files) {
  update_status("Looking for update files... ");
  update_status(success_line);
  update_status("Erasing upgrade firmware block ... ");
  if (sap_select_mode(upgrade_mode) == 0) return fail("Can't unlock firmware block.");
  if (!erase_blocks(permit, first_section2_block, last_block)) return fail("Cant Erase Secondary Image firmware block.");
  update_status("Transmitting firmware to target ... ");
  SectionTable table = empty_section_table();
  std::size_t used = 1;
  std::uint32_t total = 0;
  for (const PlacedRecord& placed : files.placed) {
    if (placed.section + 1 > used) {
      table[used - 1].next_start = table[used].target_start;
      used = placed.section + 1;
    }
    SectionEntry& entry = table[placed.section];
    const FirmwareRecord& record = *placed.record;
    crc32_update(record.bytes.data(), static_cast<std::uint16_t>(record.bytes.size()), entry.crc);
    entry.length += static_cast<std::uint32_t>(record.bytes.size());
    total += static_cast<std::uint32_t>(record.bytes.size());
    update_status("Programming $" + hex_long(record.address + shown_upgrade_offset));
    if (!write_bytes(permit, placed.target, record.bytes)) return fail(programming_failed);
  }
  update_status("Done.");
  if (sap_range_crc(section1_start + image_start_offset, table[0].length) != table[0].crc ||
      sap_range_crc(table[0].next_start, table[1].length) != table[1].crc) {
    // Said as the other paths say it: the last line must not read "Done.".
    return fail("Failed on verifying the CRC of firmware");
  }
  const std::vector<std::uint8_t> trailer = section_table_trailer(table, used);
  if (!write_bytes(permit, section_table_end - static_cast<std::uint32_t>(trailer.size()), trailer)) {
    return fail("Failed writing CRC!");
  }
  update_status("Transferred " + long_to_str(static_cast<std::int32_t>(total)) + " bytes");
  if (!reset_and_identify()) return fail(reset_failed);
  return true;
}

// The kernel versions of a model: the first and the second.
std::pair<ShortText, ShortText> kernel_versions(std::int32_t model) {
  switch (model) {
    case 0: return {"8.15", "8.16"};
    case 1: return {"7.51", "7.52"};
    default: return {"1.15", "1.16"};
  }
}

// Neither kernel file lies beside the program: an upgrade-only update.
bool kernel_files_absent() { return !valid_file_exists(kernel_file(".002")) && !valid_file_exists(kernel_file(".001")); }

bool staged_update() {
  const ShortText version = running_version();
  EthernetDeviceRecord device;
  sap_get_device_info(device);
  const auto [first, second] = kernel_versions(device.type_code);
  bool kernels = update_decision().programmer_kind != trace_interface && version.view() <= second.view();
  const bool unlock = version == first || version == second;
  // A programmer left on its kernel by an upgrade-only update that was cut short finishes it with
  // the upgrade file alone while its primary kernel runs; the intermediate one needs the kernels.
  if (kernels && unlock && kernel_files_absent()) {
    if (upper_case(sap_get_kernel_name()) == "INTERMEDIATE") {
      // As for any file the update lacks, a retry would find the same files.
      return refuse("The programmer runs only its kernel: it needs " + file_name_part(kernel_file(".002")) + " and " +
                  file_name_part(kernel_file(".001")) + " beside the program to finish its update.");
    }
    kernels = false;
  }
  const std::optional<StagedFiles> files = load_staged_files(kernels);
  if (!files) return false;
  // From the first erase until the new image runs a signal waits.
  std::optional<UpdateHold> held_until_restarted;
  if (kernels) {
    const StepPermit& permit = held_until_restarted.emplace().permit();
    if (!update_kernel_secondary(permit, *files->secondary, unlock) || !update_kernel_primary(permit, *files->primary)) {
      return false;
    }
  }
  const SapRegion region = sap_get_region();
  if (sap_range_crc(primary_start + image_start_offset, region.length) != region.crc) {
    return fail("Corrupted manufacturing image, please contact VLX");
  }
  if (!held_until_restarted) held_until_restarted.emplace();
  if (!transfer_upgrade_firmware(held_until_restarted->permit(), *files)) return false;
  if (sap_check_identity() != sap_ok) return fail(reset_failed);
  if (!runs_file_version()) return false;
  update_decision().reset_interface();
  return true;
}

bool plain_update() {
  const FirmwareFile file = load_records(update_decision().update_file_name);
  if (file.fault) return refuse_programmer_file("Cant find Update file.", file);
  const Records& records = file.records;
  update_status(success_line);
  if (!plain_image_fits(records)) return refuse(too_big);
  if (const std::optional<ShortText> fault = image_fault(file)) {
    update_status(invalid_data_line);
    return refuse(*fault);
  }
  if (const std::optional<ShortText> refusal = version_refusal(records, file.name)) {
    update_status(invalid_data_line);
    return refuse(*refusal);
  }
  // From the first erase until the new image runs a signal waits.
  const UpdateHold held_until_restarted;
  const StepPermit& permit = held_until_restarted.permit();
  update_status("Erasing MCU Firmware \"update\" block ... ");
  if (!erase_blocks(permit, first_section1_block, last_block)) return fail("Could not erase upgrade blocks.");
  Written written;
  for (const FirmwareRecord& record : records) {
    written.add(record);
    const ShortText address = hex_long(section1_start + record.address);
    update_status("Programming MCU flash bytes at Address $" + address + ".");
    if (!write_bytes(permit, section1_start + record.address, record.bytes)) {
      return fail("Error during programming at address $" + address + ".");
    }
  }
  update_status("Programming MCU Flash ... Success.");
  update_status("");
  update_status("Verifying MCU Flash ... ");
  // A trailer over bytes the programmer did not store would leave it without an image to start.
  if (sap_range_crc(section1_start + image_start_offset, written.length) != written.crc) {
    return fail("Failed on verifying the CRC of firmware");
  }
  update_status(success_line);
  update_status("Programming MCU key in flash ... ");
  update_status("Calculating MCU checksum ...");
  update_status("Programming MCU checksum to flash ... ");
  update_status("Programming Checksum/Length ... ");
  if (!write_bytes(permit, upgrade_trailer, length_crc_trailer(written.length, written.crc))) {
    return fail("Error. Check LPT/USB port, POWER, Connections.");
  }
  update_status("Success. Length = " + long_to_str(static_cast<std::int32_t>(written.length)) + " bytes, CRC = $" +
                hex_long(written.crc));
  update_status("Resetting Device ... ");
  if (!reset_and_identify()) return fail(reset_failed);
  if (!runs_file_version()) return false;
  update_decision().reset_interface();
  return true;
}

// The design's version text; none when the programmer did not answer (not an empty version).
std::optional<ShortText> logic_version(std::int32_t (*query)(ShortText&, std::uint8_t)) {
  ShortText text;
  if (query(text, 255) != sap_ok) return std::nullopt;
  return text;
}

// Both designs' versions, the one running and the one held ready; none unless both were answered.
struct Designs {
  ShortText running, ready;
};
std::optional<Designs> query_designs() {
  const std::optional<ShortText> running = logic_version(sap_query_logic_version);
  const std::optional<ShortText> ready = logic_version(sap_query_image_logic_version);
  if (!running || !ready) return std::nullopt;
  return Designs{*running, *ready};
}

bool update_fpga() {
  update_status("Checking FPGA Version ... ");
  const std::optional<Designs> designs = query_designs();
  // Without both answers no design is known to be newer: the one running stays.
  if (!designs) {
    update_status("FPGA Version could not be read; the design is left as it is.");
    return true;
  }
  const ShortText& current = designs->running;
  const ShortText& ready = designs->ready;
  update_status("FPGA Version is " + current);
  if (ready.view() <= current.view()) return true;
  update_status("Updating FPGA version from " + current + " to " + ready + ", please wait up to 60 seconds...");
  // Until the programmer runs a whole design again a signal waits.
  const UpdateHold held_until_restarted;
  if (!sap_update_logic(held_until_restarted.permit())) {
    update_status(fpga_failed);
    sap_reset_device(reset_wait_ms);
    return false;
  }
  update_status("Resetting device, please wait ...");
  if (!reset_and_identify()) return fail(reset_failed);
  if (logic_version(sap_query_logic_version) != std::optional<ShortText>(ready)) {
    update_status(fpga_failed);
    sap_reset_device(reset_wait_ms);
    return false;
  }
  update_status("Successfully upgraded the FPGA design.");
  return true;
}

}  // namespace

bool programmer_runs_kernel() {
  EthernetDeviceRecord device;
  sap_get_device_info(device);
  const auto [first, second] = kernel_versions(device.type_code);
  const ShortText version = running_version();
  return update_decision().programmer_kind != trace_interface && (version == first || version == second);
}

bool update_programmer_firmware() {
  UpdateDecision& decision = update_decision();
  if (sap_check_identity() != sap_ok) return fail("Error. Check Port, Power, and Connections.");
  update_status("");
  if (decision.kernel_only) {
    const FirmwareRequest& request = firmware_request();
    return refuse("The programmer runs only its kernel " + decision.current_version_text + ": it needs " +
                file_name_part(request.en2_search_pattern) + " or " + file_name_part(request.ens_search_pattern) +
                " beside the program to run a firmware.");
  }
  if (!decision.logic_only) {
    update_status("Loading new Firmware data ...");
    bool updated = false;
    if (decision.update_file_version == decision.en2_file_version) {
      updated = staged_update();
    } else if (decision.update_file_version == decision.ens_file_version) {
      updated = plain_update();
    } else {
      return fail("Updating mechanism not supported.");
    }
    if (!updated) return false;
    update_status(success_line);
    update_status("");
  }
  if (update_fpga()) return true;
  decision.fpga_failed_on = decision.logic_only ? decision.current_version_text
                                                : version_text(decision.update_file_version);
  return false;
}

bool programmer_logic_due() {
  const std::optional<Designs> designs = query_designs();
  return designs && designs->ready.view() > designs->running.view();
}

}  // namespace vx::fwupdate
