/*
 * Gives each exit code a script can end with a fixed number and text, gathers them into one
 * ordered array, and checks at compile time that no number appears twice. Each constant in
 * `result` is a `ScriptResult` built at compile time. `script_results` lists the same constants in
 * ascending code order. The `static_assert` at the end walks that array, so a duplicate or
 * misplaced entry stops the build rather than showing up at run time.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Every result a script of the flash programmer can end with (the exit code), each with the text
// the reference beside the program lists it under. Halts name their result here, so that a number
// has one meaning and the reference one line for it.
namespace vx {

// A plain aggregate, so each constant below is built at compile time with brace initialisation.
// The text is a view of a string literal, which has static storage, so a constant's text never
// dangles.
struct ScriptResult {
  // Signed 32-bit, the same width as `RunState::exit_code` and `last_script_result`, so a code is
  // stored there without narrowing.
  std::int32_t code;
  std::string_view text;
};

namespace result {

// Code 0 is the only success in the table; every other constant here reports a failure or a
// cancel.
inline constexpr ScriptResult success{0, "All programming steps completed."};
inline constexpr ScriptResult cancelled{1, "Canceled by user"};
inline constexpr ScriptResult object_file_unreadable{2, "Error reading S record file"};
inline constexpr ScriptResult verify_difference{3, "Verify found a difference"};
inline constexpr ScriptResult verify_cancelled{4, "Verify canceled by user."};
inline constexpr ScriptResult no_object_to_verify{5, "No object file selected, or it cannot be loaded, for verifying."};
inline constexpr ScriptResult start_not_in_module{6, "Starting address is not in module."};
inline constexpr ScriptResult end_not_in_module{7, "Ending address is not in module or is less than starting address"};
inline constexpr ScriptResult upload_not_opened{8, "Unable to open file for uploading."};
// The numbers have gaps (9, 13, 17, 21 and others): no constant holds them, and the check below
// accepts gaps because it only demands that codes rise strictly.
inline constexpr ScriptResult upload_cancelled{10, "Upload canceled by user."};
inline constexpr ScriptResult algorithm_not_opened{11, "Error opening file (the algorithm file)."};
inline constexpr ScriptResult algorithm_unreadable{12, "Error reading the algorithm file."};
inline constexpr ScriptResult algorithm_not_loaded{14, "Error loading the algorithm file at an address"};
inline constexpr ScriptResult module_not_enabled{15, "Error enabling module just selected."};
inline constexpr ScriptResult file_not_found{16, "Object file (or .SER file) not found"};
inline constexpr ScriptResult programming_failed{18, "Error during programming"};
inline constexpr ScriptResult start_not_in_module_to_program{19, "Start address does not point into module."};
inline constexpr ScriptResult last_byte_failed{20, "Error during last byte programming."};
inline constexpr ScriptResult start_not_word_aligned{22, "Start address is not on an aligned word boundary."};
inline constexpr ScriptResult last_word_failed{23, "Error during last word programming."};
inline constexpr ScriptResult module_not_erased{24, "Module could not be erased."};
inline constexpr ScriptResult word_not_erased{25, "Module word not erased (blank check)."};
inline constexpr ScriptResult no_byte_checking{26, "Selected .S8P file does not implement byte checking."};
inline constexpr ScriptResult byte_not_erased{27, "Module byte not erased at address (blank check)."};
inline constexpr ScriptResult erase_start_odd{28, "Word erase starting address must be even."};
inline constexpr ScriptResult erase_end_odd{29, "Word erase ending address must be even."};
inline constexpr ScriptResult user_parameter_out_of_range{30, "User parameter is not in the range."};
inline constexpr ScriptResult user_routine_failed{31, "Error during .08P specified function."};
inline constexpr ScriptResult port_not_available{32, "Error - Port is not available."};
inline constexpr ScriptResult command_inactive{33, "Command is inactive for this .S8P file."};
inline constexpr ScriptResult no_background_mode{34, "Cannot enter background mode. Check connnections."};
inline constexpr ScriptResult processor_not_accessible{35, "Not able to access processor"};
inline constexpr ScriptResult invalid_algorithm{36, "Invalid algorithm file."};
inline constexpr ScriptResult bad_parameter{39, "Error converting hexadecimal command number (Bad command parameter)"};
// Wrapped over two lines only for length; it is an ordinary constant like the others.
inline constexpr ScriptResult no_command_file{
    40, "Configuration file not specified and file quill.cfg does not exist."};
inline constexpr ScriptResult algorithm_missing{41, "The algorithm file does not exist."};
inline constexpr ScriptResult bad_command_line_number{42, "Error in a number on the command line"};
inline constexpr ScriptResult invalid_parameter{43, "Error - Invalid command line parameter"};
inline constexpr ScriptResult bad_delay{44, "Error specifying decimal delay in milliseconds."};
inline constexpr ScriptResult interface_silent{45, "The interface does not answer (communication failed)"};
inline constexpr ScriptResult routine_overrun{46, "Error - The target routine did not stop within 60 seconds"};
inline constexpr ScriptResult preprocessing_error{47, "Pre-Processing Error on line n of script"};
inline constexpr ScriptResult no_data_in_range{50, "Error - no valid data in range of module"};
inline constexpr ScriptResult checksum_error{51, "Checksum error in block, or checksum canceled by user."};
inline constexpr ScriptResult sorting_needed{52, "Sorting must be enabled to verify checksum."};
inline constexpr ScriptResult invalid_data{53, "Invalid address detected"};
inline constexpr ScriptResult port_settings{54, "Error in Port/Interface settings on commandline."};
inline constexpr ScriptResult serial_number_exhausted{55, "Error - Can NOT update Serial Number"};
inline constexpr ScriptResult serial_readback_differs{56, "The serial number read back differs (Failed.)."};
inline constexpr ScriptResult checksum_algorithm_not_loaded{60, "Error loading the checksum algorithm."};
inline constexpr ScriptResult checksum_mismatch{61, "Error! The checksum does not match."};
inline constexpr ScriptResult unexpected_error{62, "An input/output failure or another unexpected error"};
inline constexpr ScriptResult range_too_large{63, "The range is larger than the routine can take."};
inline constexpr ScriptResult preserved_range_unusable{
    64, "Preserved data range does not lie in the module, or cannot be read."};
inline constexpr ScriptResult serial_number_outside_module{65, "The serial number does not lie whole in the module."};
inline constexpr ScriptResult command_file_not_text{66, "The command file is not text: it holds a NUL byte."};
// The codes jump from 66 to 76 and then to 93, so nothing in the table uses the numbers between
// them.
inline constexpr ScriptResult port_list_failed{76, "SHOWPORTS failed."};
inline constexpr ScriptResult bad_ncl08sync{93, "Error in command-line /NCL08SYNC options."};
inline constexpr ScriptResult already_running{94, "Another copy of the programmer is already running"};
inline constexpr ScriptResult program_directory_too_long{
    95, "The program's directory leaves no room for the files it keeps beside itself."};
inline constexpr ScriptResult desktop_unusable{97, "The desktop file cannot be read or written."};
inline constexpr ScriptResult default_desktop_missing{98, "The default desktop is missing."};
inline constexpr ScriptResult default_desktop_index_missing{99, "The default-desktop index (CQLLVIDM.DEF) is missing."};

}  // namespace result

// The element type and count are deduced from the initialisers, giving `std::array<ScriptResult,
// N>`. The entries must follow code order, because the check compares neighbours. A new constant
// must also be added here, in its place by number; one left out of this list is not caught by the
// check.
inline constexpr std::array script_results{
    result::success, result::cancelled, result::object_file_unreadable, result::verify_difference,
    result::verify_cancelled, result::no_object_to_verify, result::start_not_in_module, result::end_not_in_module,
    result::upload_not_opened, result::upload_cancelled, result::algorithm_not_opened, result::algorithm_unreadable,
    result::algorithm_not_loaded, result::module_not_enabled, result::file_not_found, result::programming_failed,
    result::start_not_in_module_to_program, result::last_byte_failed, result::start_not_word_aligned,
    result::last_word_failed, result::module_not_erased, result::word_not_erased, result::no_byte_checking,
    result::byte_not_erased, result::erase_start_odd, result::erase_end_odd, result::user_parameter_out_of_range,
    result::user_routine_failed, result::port_not_available, result::command_inactive, result::no_background_mode,
    result::processor_not_accessible, result::invalid_algorithm, result::bad_parameter, result::no_command_file,
    result::algorithm_missing, result::bad_command_line_number, result::invalid_parameter, result::bad_delay,
    result::interface_silent, result::routine_overrun, result::preprocessing_error, result::no_data_in_range, result::checksum_error,
    result::sorting_needed, result::invalid_data, result::port_settings, result::serial_number_exhausted,
    result::serial_readback_differs, result::checksum_algorithm_not_loaded, result::checksum_mismatch,
    result::unexpected_error, result::range_too_large, result::preserved_range_unusable, result::serial_number_outside_module,
    result::command_file_not_text, result::port_list_failed,
    result::bad_ncl08sync, result::already_running, result::program_directory_too_long, result::desktop_unusable,
    result::default_desktop_missing, result::default_desktop_index_missing,
};

// One line per number.
static_assert([] {
  // Starting at index 1 compares each entry with the one before it. An array of zero or one
  // entries never enters the loop and passes.
  for (std::size_t i = 1; i < script_results.size(); ++i) {
    // Using `>=` rather than `>` rejects both a repeated code and a pair in falling order. For
    // example, inserting a second entry with code 12 right after `algorithm_unreadable` (also 12)
    // makes this true, so the lambda returns false and the build fails.
    if (script_results[i - 1].code >= script_results[i].code) return false;
  }
  // The lambda is called at once inside a constant expression, so the whole walk runs at compile
  // time and costs nothing when the program runs.
  return true;
}());

}  // namespace vx
