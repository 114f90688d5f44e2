#include "utilities/rescue_firmware_check.h"

#include "foundation/kstring.h"
#include "fwupdate/firmware_records.h"
#include "loaders/object_image.h"
#include "programmer/algorithm_file.h"
#include "programmer/chosen_module.h"
#include "programmer/object_file_data.h"

namespace vx::utilities {

std::optional<ShortText> rescue_file_refusal(const ShortText& firmware_file, const ShortText& algorithm_file) {
  const fwupdate::FirmwareFile checked = fwupdate::read_firmware_file(firmware_file, fwupdate::FirmwareFileForm::plain);
  loaders::clear_object_image();
  if (checked.fault) return checked.fault_line;
  // CM refuses an algorithm file it cannot read, or one without a base of its own (the command
  // file gives none), before anything is erased.
  const std::optional<programmer::ModulePlace> place = programmer::read_module_place(algorithm_file);
  if (!place || !place->no_base_address) return std::nullopt;
  const ShortText algorithm_name = file_name_part(algorithm_file);
  if (place->module_ranges.count == 0) {
    return "File error - " + algorithm_name + " names no flash ranges to check " + firmware_file + " against";
  }
  programmer::ModuleWindow window;
  window.cm_base = static_cast<std::int32_t>(place->base);
  window.module_ranges = programmer::relative_ranges(place->module_ranges);
  const auto in_module = [&window](std::uint32_t address, std::uint32_t length) {
    return programmer::record_within_ranges(window, 0, 0, static_cast<std::int32_t>(address), length);
  };
  return fwupdate::first_line_not_fitting(checked, in_module, ("outside the flash of " + algorithm_name).view());
}

}  // namespace vx::utilities
