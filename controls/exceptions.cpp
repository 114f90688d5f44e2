/*
 * Builds the text of the library's exception types from the message table. Most constructors pass
 * one fixed message to their base class, while EInvalidPictureMask and the range error fill
 * placeholders in a message. range_message picks its text by the numeric data type code: integer
 * types get their lowest and highest values filled into one shared message, real types get one
 * fixed message each, dates and times get the mask filled in, and any other code gets a general
 * range message.
 */
#include "controls/exceptions.h"

#include <cstdint>

#include "controls/messages.h"

namespace vx::controls {
namespace {

std::string message_string(std::uint16_t number) { return std::string(MessageText(number)); }

std::string integer_range(std::string_view low, std::string_view high) {
  // The two bounds fill the message's placeholders in order, low first.
  return fill_placeholders(MessageText(msg::range_integer), {low, high});
}

std::string range_message(int data_type, std::string_view date_or_time_mask) {
  switch (data_type) {
    case 4:  // LongInt
      return integer_range("-2147483648", "2147483647");
    case 5:  // Word
      return integer_range("0", "65535");
    case 6:  // 16-bit Integer
      return integer_range("-32768", "32767");
    case 7:  // Byte
      return integer_range("0", "255");
    case 8:  // ShortInt
      return integer_range("-128", "127");
    case 9:  // Real
      return message_string(msg::range_real);
    case 10:  // Extended
      return message_string(msg::range_extended);
    case 11:  // Double
      return message_string(msg::range_double);
    case 12:  // Single
      return message_string(msg::range_single);
    case 13:  // Comp
      return message_string(msg::range_comp);
    case 14:  // Date
      return fill_placeholders(MessageText(msg::range_date), {date_or_time_mask});
    case 15:  // Time
      return fill_placeholders(MessageText(msg::range_time), {date_or_time_mask});
    default:
      return message_string(msg::range_value);
  }
}

}  // namespace

ENoTimersAvailable::ENoTimersAvailable() : EOvcException(message_string(msg::no_timers_available)) {}

EDuplicateCommand::EDuplicateCommand() : ECmdProcessorError(message_string(msg::duplicate_command)) {}

ETableNotFound::ETableNotFound() : ECmdProcessorError(message_string(msg::table_not_found)) {}

EInvalidDataType::EInvalidDataType() : EEntryFieldError(message_string(msg::invalid_data_type)) {}

EInvalidPictureMask::EInvalidPictureMask(std::string_view mask)
    : EEntryFieldError(fill_placeholders(MessageText(msg::invalid_picture_mask), {mask})) {}

// The message depends on the type code alone; the mask is used only for codes 14 and 15.
EInvalidRangeValue::EInvalidRangeValue(int data_type, std::string_view date_or_time_mask)
    : EEntryFieldError(range_message(data_type, date_or_time_mask)) {}

EOnSelectNotAssigned::EOnSelectNotAssigned() : EVirtualListBoxError(message_string(msg::on_select_not_assigned)) {}

EOnIsSelectedNotAssigned::EOnIsSelectedNotAssigned()
    : EVirtualListBoxError(message_string(msg::on_is_selected_not_assigned)) {}

}  // namespace vx::controls
