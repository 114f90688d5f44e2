/*
 * Holds the single EngineSettings that engine_settings() hands out by reference and
 * reset_engine_settings() returns to defaults. The three page functions forward to the callbacks
 * stored in it.
 */
#include "interface/engine_settings.h"

namespace vx {
namespace {

EngineSettings current_engine_settings;

}  // namespace

EngineSettings& engine_settings() { return current_engine_settings; }
void reset_engine_settings() { current_engine_settings = EngineSettings{}; }

void select_address_page(std::uint32_t address) {
  if (current_engine_settings.select_address_page) current_engine_settings.select_address_page(address);
}

void restore_address_page() {
  if (current_engine_settings.restore_address_page) current_engine_settings.restore_address_page();
}

bool same_address_page(std::uint32_t a, std::uint32_t b) {
  return !current_engine_settings.same_address_page || current_engine_settings.same_address_page(a, b);
}

}  // namespace vx
