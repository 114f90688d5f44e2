#include "apps/simulation_start/simulation_start.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/simulated_world.h"

namespace vx::apps {

int run_with_simulation(const std::function<int()>& main_block) {
  const sim::SimulationStart simulation = sim::start_simulation_from_environment();
  if (!simulation.error.empty()) {
    std::fprintf(stderr, "VX_SIM: %s\n", simulation.error.c_str());
    return unusable_scenario_exit_code;
  }
  const int code = main_block();
  if (simulation.world == nullptr) return code;
  const std::string lost = simulation.world->lost_write();
  if (lost.empty()) return code;
  // A flash write that the state file never got is a write the part does not hold: the run failed.
  std::fprintf(stderr, "VX_SIM: %s: %s; the simulated part lost a flash write\n", std::getenv("VX_SIM"), lost.c_str());
  return code != 0 ? code : lost_write_exit_code;
}

}  // namespace vx::apps
