/*
 * Turns the command line's port words into actions. SHOWPORTS names its file through
 * port_list_file_name and writes the list by switching the interface selection through each listed
 * type, reading back the connection manager's port list. port_list_left_part and port_choice_text
 * give the PORT= words for a port number, LPTADDR rescans with a user address, and
 * open_selected_port loads the driver and starts the target. Writing the list and a port without a
 * base address both end the program.
 */
#include "programmer/startup/port_startup.h"

#include <ostream>
#include <optional>

#include "foundation/command_exception.h"
#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/run_files.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "interface/port_ranges.h"
#include "interface/port_state.h"
#include "interface/port_table.h"
#include "interface/serial/ad_sel_com.h"
#include "interface/target_connection.h"
#include "programmer/script/current_run.h"
#include "programmer/startup/command_line.h"
#include "programmer/windows/connection_manager.h"
#include "programmer/startup/connection_settings.h"
#include "programmer/engine/file_roles.h"
#include "programmer/startup/program_files.h"
#include "programmer/windows/program_windows.h"

namespace vx::programmer {
namespace {

// Each left part is padded to this width so the " , " separators of the list line up.
constexpr std::size_t left_part_width = 39;
// SHOWPORTS=file: the name starts at the eleventh character.
constexpr std::size_t showports_name_start = 10;

// Interface types in the order the list file takes them.
constexpr std::int32_t listed_types[] = {0, 1, 2, 4, 3};

}  // namespace

std::optional<ShortText> port_list_file_name(const ShortText& word) {
  // Only the '=' at index 9 is checked, and the word must be longer than 10 characters so the name
  // is not empty: "SHOWPORTS=out.txt" gives "out.txt", while a bare "SHOWPORTS" gives ports.txt.
  if (word.size() > showports_name_start && word[showports_name_start - 1] == '=') {
    const ShortText name = word.substr(showports_name_start);
    // A backslash, slash or colon means the name carries a directory, so it is kept as given;
    // otherwise beside_program places it, and that can give nothing.
    if (name.view().find_first_of("\\/:") != std::string_view::npos) return name;
    return beside_program(name);
  }
  return beside_program("ports.txt");
}

namespace {

// A list not written says where it was to go: 76 alone leaves the user guessing.
[[noreturn]] void port_list_not_written(const ShortText& name) {
  WRITELN_TO_DEBUG("Error writing port list file.(" + name + ")");
  terminate_program(result::port_list_failed);
}

// Setting interface_selection to each listed type in turn makes FILL_PORT_LIST fill the manager's
// port list for that type, and each position is read back as a port number. Without the manager
// the count is 0 and nothing is written.
void write_list(std::ostream& file) {
  Tconnectiondialog2* manager = program_windows().connectiondialog2.get();
  StartupSettings& settings = startup_settings();
  const std::int32_t chosen_type = settings.interface_selection;
  for (const std::int32_t type : listed_types) {
    settings.interface_selection = type;
    FILL_PORT_LIST();
    const std::size_t count = manager != nullptr ? manager->PCPort().items().size() : 0;
    for (std::size_t position = 0; position < count; ++position) {
      const std::int32_t port = PORT_AT_LIST_POSITION(static_cast<std::int32_t>(position));
      // Serial ports that is_com_port_available rejects are left out of the list.
      if (type == 2 && !serial::is_com_port_available(static_cast<std::uint32_t>(classify(port).n))) continue;
      // Lines end with CR LF whatever the platform.
      file << pad_blanks(port_list_left_part(type, port), left_part_width).view() << " , " << manager->PCPort().items()[position]
           << "\r\n";
    }
  }
  // The list is no reason to store another interface type at the end of the run.
  settings.interface_selection = chosen_type;
}

// A saved network programmer that the search did not find again has no port number: its address.
ShortText port_looked_for(std::uint16_t port) {
  const StartupSettings& settings = startup_settings();
  // Both conditions are needed: the no_port value alone prints "no port" through port_choice_text.
  if (port == StartupSettings::no_port && settings.saved_address_missing) {
    return "interface=tamberly port=" + settings.ethernet_address;
  }
  return port_choice_text(port);
}

}  // namespace

ShortText port_list_left_part(std::int32_t type, std::int32_t port) {
  // Type 3 and every unlisted type take the default Ethernet form.
  switch (type) {
    case 0: return "port=" + long_to_str(port);
    case 1: return "interface=usbquorvex port=USB" + long_to_str(classify(port).n);
    case 2: return "interface=tamberly port=COM" + long_to_str(classify(port).n);
    // Read back by PORT=, a USB programmer is "USBn".
    case 4: return "interface=tamberly port=USB" + long_to_str(classify(port).n);
    default: return "interface=tamberly port=" + GET_ETHERNET_PORT_IP(port);
  }
}

ShortText port_choice_text(std::uint16_t port) {
  const PortNumber number = classify(port);
  // Each range maps to its list type; a PCI card has no list type, so its words are built here.
  switch (number.range) {
    case PortRange::parallel: return port_list_left_part(0, port);
    case PortRange::pci_card: return "port=PCI" + long_to_str(number.n);
    case PortRange::usb_interface: return port_list_left_part(1, port);
    case PortRange::serial: return port_list_left_part(2, port);
    case PortRange::ethernet: return port_list_left_part(3, port);
    case PortRange::usb_programmer: return port_list_left_part(4, port);
    default: return "no port";
  }
}

void scan_ports_ignoring_errors() {
  try {
    // A CommandException passes on so a script end still ends the run; anything else thrown by the
    // scan is dropped.
    SCAN_PORTS();
  } catch (const CommandException&) {
    throw;
  } catch (...) {
  }
}

void select_user_lpt_address(std::uint32_t address) {
  PortTable& table = port_table();
  table.lpt_address_option = address;
  table.lpt_address_option_set = true;
  // Clearing ports_scanned makes the scan run again with the stored address.
  table.ports_scanned = false;
  scan_ports_ignoring_errors();
  // Ports 1 to 3 are checked in order and the first whose value matches wins; with no match
  // selected_port is left unchanged.
  for (std::uint16_t port = 1; port <= 3; ++port) {
    if (table.values[port] == address) {
      command_line().selected_port = port;
      return;
    }
  }
}

void write_port_list_file(const ShortText& word, bool cut) {
  const std::optional<ShortText> refusal = control_character_refusal(word.view());
  // A cut word or one with control characters ends the run with 76 before any file is touched.
  if (cut || refusal) {
    WRITELN_TO_DEBUG("Error in port list file name on command line.(" + word + ")");
    if (refusal) WRITELN_TO_DEBUG(*refusal);
    terminate_program(result::port_list_failed);
  }
  const std::optional<ShortText> name = port_list_file_name(word);
  const ShortText shown = name.value_or(word);
  // A name already given another role in this run is refused with the text claim_file_role
  // returns.
  if (const std::optional<ShortText> taken = name ? claim_file_role(*name, FileRole::port_list, file_roles()) : std::nullopt) {
    WRITELN_TO_DEBUG(*taken);
    terminate_program(result::port_list_failed);
  }
  try {
    // A name that cannot be placed is reported by the word as the user typed it.
    if (!name) port_list_not_written(shown);
    const RunFileOpening opening = open_whole_run_file(name->str(), FileRole::port_list);
    if (!opening.writer || !opening.writer->is_open()) port_list_not_written(shown);
    write_list(opening.writer->stream());
    // The list counts as written only once the whole file is committed.
    if (!commit_whole_file(*opening.writer)) port_list_not_written(shown);
  } catch (const CommandException&) {
    // A CommandException passes on unchanged; any other exception is reported as a list not
    // written.
    throw;
  } catch (...) {
    port_list_not_written(shown);
  }
  // Reached only after the commit: the program ends with success.
  terminate_program(result::success);
}

void open_selected_port(std::uint16_t port) {
  // When the driver does not load, show_at_startup is set.
  if (!LOAD_PORT_DRIVER(port)) startup_settings().show_at_startup = true;
  apply_pci_delay(startup_settings().bdm_speed);
  // Without a base address there is nothing to write the start value to.
  if (port_state().port_base_address == 0) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG(result::port_not_available.text);
    WRITELN_TO_DEBUG("Port looked for: " + port_looked_for(port) + ".");
    // Halts with port_not_available after the two lines naming the port.
    internal_prog_halt(result::port_not_available);
  }
  start_target_on_port();
}

}  // namespace vx::programmer
