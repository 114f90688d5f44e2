/*
 * Holds the single shared firmware request. An offered request replaces it only while the update
 * link is not busy, so a running update keeps its request.
 */
#include "interface/firmware_request.h"

#include "interface/firmware_update_link.h"

namespace vx::fwupdate {
namespace {

FirmwareRequest current_firmware_request;

}  // namespace

FirmwareRequest& firmware_request() { return current_firmware_request; }

void reset_firmware_request() { current_firmware_request = FirmwareRequest{}; }

void offer_firmware_request(const FirmwareRequest& offered) {
  if (!firmware_update_link().busy) current_firmware_request = offered;
}

}  // namespace vx::fwupdate
