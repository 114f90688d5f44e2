/*
 * Turns the dispatcher's in-memory trace and log rings into text files. TraceWrite walks the trace
 * ring of kind/byte pairs from oldest to newest, and starts a new titled block each time the kind
 * changes. LogWrite writes a header block, then one formatted line for each entry that LogTake
 * hands back. Both stop recording first, hold MainLock for the whole write, build the text in one
 * string, then write and close the file and discard the ring. DumpByteText formats bytes for both;
 * LogTimeText, OsDescription and the helpers in the anonymous namespace serve only the log.
 */
#include <cerrno>
#include <cstdio>
#include <string>

#include "foundation/kstring.h"
#include "foundation/owned_file.h"
#include "foundation/run_files.h"
#include "interface/serial/ad_str_map.h"
#include "interface/serial/base_dispatcher.h"
#include "interface/serial/dispatch_log.h"
#include "platform/local_time.h"

namespace vx::serial {
namespace {

// Every line in both files ends with a carriage return and line feed.
constexpr const char* line_end = "\r\n";
// A trace line breaks before an item would take it past 78 characters.
constexpr std::uint32_t trace_line_width = 78;
// Log data starts after the fixed fields, at column 45, and continuation lines are indented to
// match.
constexpr std::uint32_t log_data_column = 45;
// A log data item that would reach column 79 goes on a new line instead.
constexpr std::uint32_t log_line_limit = 79;
// Minor version 90 of the 9x platform gets a name only for this build number.
constexpr std::uint32_t build_9x_me = 0x045A0BB8;

// Negative of the system error for the current errno, so it must be called straight after the
// failing call, before errno can change.
std::int32_t io_error() { return -static_cast<std::int32_t>(platform::system_error_from_errno(errno)); }

// Append goes on after what the file holds; without it the file is made anew.
OwnedFile open_text_file(const ShortText& name, bool append) {
  return open_run_stream(name.str(), FileRole::trace_file,
                         append ? platform::InPlaceStart::appended : platform::InPlaceStart::emptied);
}

// Writing ends with the file closed; the result is 0 or minus the I/O error.
std::int32_t close_text_file(OwnedFile file) {
  // A write error is read before closing, because the stream's error flag is gone once fclose
  // runs; a close failure is reported only if no earlier error was.
  std::int32_t result = std::ferror(file.get()) != 0 ? io_error() : 0;
  if (std::fclose(file.release()) != 0 && result == 0) result = io_error();
  return result;
}

// Zero-pads to two digits: 7 gives "07", and values of 100 or more keep all their digits.
std::string two_digit_field(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Joins the message texts for each set bit of the low byte, with bit 0 mapping to message 15601;
// for 0x11 the texts of 15601 and 15605 are concatenated and the outer blanks trimmed.
std::string modem_line_names(std::uint32_t data) {
  std::string names;
  for (std::int32_t bit = 0; bit < 8; ++bit) {
    if ((data & (1u << bit)) != 0) names += LookupMessageNumber(15601 + bit).view();
  }
  return trim(ShortText(names)).str();
}

// Names the status kind carried in the first data byte of some log entries; kinds past 5 give an
// empty string.
std::string status_kind_name(std::uint8_t kind) {
  static constexpr const char* names[] = {"(Not active)",         "(Modem status)",       "(Line status)",
                                          "(Output buffer free)", "(Output buffer used)", "(Output sent)"};
  return kind < std::size(names) ? names[kind] : "";
}

}  // namespace

// Printable ASCII stands as itself unless all_hex is set; other bytes are bracketed, in hex with
// all_hex or hex_controls and in decimal otherwise. hex_controls also brackets the space: 0x20
// gives "[20]", and 0x0D gives "[0D]", or "[13]" without either flag.
std::string DumpByteText(std::uint8_t byte, bool all_hex, bool hex_controls) {
  char text[8];
  const std::uint8_t first_printable = hex_controls ? 0x21 : 0x20;
  if (!all_hex && byte >= first_printable && byte <= 0x7E) return std::string(1, static_cast<char>(byte));
  if (all_hex || hex_controls) {
    std::snprintf(text, sizeof text, "[%02X]", byte);
  } else {
    std::snprintf(text, sizeof text, "[%u]", byte);
  }
  return text;
}

// Shows milliseconds as seconds with three decimals and at least four integer digits: 1234 becomes
// "0001.234" and 12345678 becomes "12345.678".
std::string LogTimeText(std::uint32_t ms) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07u", ms);
  std::string text = digits;
  text.insert(text.size() - 3, ".");
  return text;
}

// Picks a platform name from the platform kind and version numbers, then appends major.minor and,
// for the Win32s and NT kinds, the service text. On the 9x kind the second character of the
// trimmed service text chooses the OSR name. Minor 90 with any other build, or major 5 with a
// minor other than 0 or 1, sets no name, so only the numbers follow.
ShortText OsDescription(const platform::OsVersion& version) {
  const ShortText service = trim(ShortText(version.service_text));
  const char letter = service.size() >= 2 ? service[1] : '\0';
  ShortText text;
  switch (version.platform) {
    case platform::OsPlatform::win32s: text = "Win32s on Windows "; break;
    case platform::OsPlatform::windows_9x:
      if (version.minor == 0) {
        text = letter == 'B' ? "Win32 on Windows 95 OSR 2 " : "Win32 on Windows 95 OSR 1 ";
      } else if (version.minor == 10) {
        text = letter == 'A' ? "Win32 on Windows 98 OSR 2 " : "Win32 on Windows 98 OSR 1 ";
      } else if (version.minor == 90) {
        if (version.build == build_9x_me) text = "Win32 on Windows ME ";
      } else {
        text = "Win32 on Windows 9x";
      }
      break;
    case platform::OsPlatform::windows_nt:
      if (version.major == 3) {
        text = "Windows NT 3.5 ";
      } else if (version.major == 4) {
        text = "Windows NT 4 ";
      } else if (version.major == 5) {
        if (version.minor == 0) text = "Windows 2000 ";
        if (version.minor == 1) text = "Windows XP ";
      } else {
        text = "WinNT ";
      }
      break;
    case platform::OsPlatform::other: text = "Unknown"; break;
  }
  text += std::to_string(version.major) + "." + std::to_string(version.minor) + " ";
  if (version.platform == platform::OsPlatform::win32s || version.platform == platform::OsPlatform::windows_nt) {
    text += version.service_text;
  }
  return text;
}

// Returns 0 or minus an I/O error. Recording stops as soon as a buffer exists; an empty trace or a
// failed open still discards the ring.
std::int32_t TApdBaseDispatcher::TraceWrite(const ShortText& file_name, bool append, bool all_hex,
                                            bool hex_controls) {
  std::lock_guard lock(MainLock);
  if (TraceSize == 0) return 0;
  TraceOn = false;
  // Nothing was recorded, so no file is created or touched.
  if (TracePos == 0 && !TraceWrapped) {
    TraceDiscard();
    return 0;
  }
  OwnedFile file = open_text_file(file_name, append);
  if (!file) {
    const std::int32_t error = io_error();
    TraceDiscard();
    return error;
  }
  // Each entry is two bytes, kind then data. Once wrapped, TracePos is the oldest entry and all
  // TraceSize entries are valid; before that, entries 0 to TracePos-1 are. With TraceSize 4,
  // wrapped and TracePos 1, the order read is 1, 2, 3, 0.
  const std::uint32_t count = TraceWrapped ? TraceSize : TracePos;
  const std::uint32_t oldest = TraceWrapped ? TracePos : 0;
  std::string text;
  std::uint32_t column = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = std::size_t{(oldest + i) % TraceSize} * 2;
    const char kind = static_cast<char>(TraceBuffer[at]);
    // A new block starts at the first entry and wherever the kind differs from the entry before
    // it, with a blank line between blocks.
    if (i == 0 || kind != static_cast<char>(TraceBuffer[std::size_t{(oldest + i - 1) % TraceSize} * 2])) {
      if (i != 0) text += std::string(line_end) + line_end;
      if (kind == 'R') {
        text += "Receive: ";
      } else if (kind == 'T') {
        text += "Transmit: ";
      } else {
        text += std::string("Special-") + kind + ": ";
      }
      text += line_end;
      column = 0;
    }
    const std::string item = DumpByteText(TraceBuffer[at + 1], all_hex, hex_controls);
    // The line wraps before an item, so a bracketed item is never split across lines.
    if (column + item.size() > trace_line_width) {
      text += line_end;
      column = 0;
    }
    text += item;
    column += static_cast<std::uint32_t>(item.size());
  }
  // A short write sets the stream's error flag, which close_text_file reports.
  std::fwrite(text.data(), 1, text.size(), file.get());
  const std::int32_t result = close_text_file(std::move(file));
  TraceDiscard();
  return result;
}

// Returns 0 or minus an I/O error. An empty log is discarded without creating a file; a failed
// open returns before anything is discarded.
std::int32_t TApdBaseDispatcher::LogWrite(const ShortText& file_name, bool append, bool all_hex, bool hex_controls) {
  std::lock_guard lock(MainLock);
  if (LogSize == 0 || LogFree == LogSize) {
    LogDiscard();
    return 0;
  }
  LogOn = false;
  OwnedFile file = open_text_file(file_name, append);
  if (!file) return io_error();
  const platform::LocalTime now = platform::local_time();
  std::string text = "TARVO v4.05";
  text += line_end;
  text += std::string("Compiler : Unknown") + line_end;
  // The platform description is cut to 80 characters.
  text += "Operating System : " + OsDescription(platform::os_version()).substr(0, 80).str() + line_end;
  text += "Device: " + DeviceName.str() + line_end;
  // Date is day/month/two-digit year, then hours, minutes and seconds, each zero-padded.
  text += "Date/time: " + two_digit_field(now.day) + "/" + two_digit_field(now.month) + "/" +
          two_digit_field(now.year % 100) + ", " + two_digit_field(now.hour) + ":" + two_digit_field(now.minute) + ":" +
          two_digit_field(now.second) + line_end;
  text += LookupMessageNumber(15501).str() + line_end;
  text += LookupMessageNumber(15502).str() + line_end;
  // Each header holds type and subtype, then three little-endian 32-bit fields: the time in ms at
  // byte 2, a data word at byte 6 and a length at byte 10.
  std::array<std::uint8_t, 14> header{};
  while (LogTake(header)) {
    const auto field = [&header](int at) {
      return header[at] | (header[at + 1] << 8) | (header[at + 2] << 16) | (std::uint32_t{header[at + 3]} << 24);
    };
    const std::uint8_t type = header[0];
    const std::uint8_t subtype = header[1];
    const std::uint32_t data = field(6);
    // The length is capped at the scratch size, so the loop never reads past LogScratch.
    const std::uint32_t length = std::min<std::uint32_t>(field(10), static_cast<std::uint32_t>(LogScratch.size()));
    char line[640];
    // The fixed fields take at least 44 characters, which is why data starts at column 45.
    std::snprintf(line, sizeof line, "%8s  %-8s  %-12s  %08X  ", LogTimeText(field(2)).c_str(),
                  LookupMessageNumber(15001 + type).c_str(), LookupMessageNumber(15100 + subtype).c_str(), data);
    text += line;
    const bool kind_entry = subtype == 15 && (type == 5 || type == 6);
    // An entry without data shows only its fixed fields, except type 10. For type 10 a data word
    // up to 42 picks a message from 15700 on, shown in brackets; larger words show empty brackets.
    if (length == 0) {
      if (type == 10) {
        const ShortText option = data <= 42 ? LookupMessageNumber(static_cast<std::int32_t>(15700 + data)) : "";
        text += " [" + trim(option).str() + "]";
      }
    } else if (kind_entry) {
      text += status_kind_name(LogScratch[0]);
    } else {
      // Type 19 data is always shown as characters, whatever all_hex says.
      const bool characters = type == 19;
      std::uint32_t column = log_data_column;
      for (std::uint32_t i = 0; i < length; ++i) {
        const std::string item = DumpByteText(LogScratch[i], all_hex && !characters, hex_controls);
        // Continuation lines are indented by 44 spaces, and the column count restarts from there,
        // including the item just placed.
        if (column + item.size() >= log_line_limit) {
          text += line_end + std::string(log_data_column - 1, ' ');
          column = log_data_column + static_cast<std::uint32_t>(item.size());
        } else {
          column += static_cast<std::uint32_t>(item.size());
        }
        text += item;
      }
    }
    // Subtype 4 entries carry line bits in the data word, and their names are added in
    // parentheses.
    if (subtype == 4) text += " (" + modem_line_names(data) + ")";
    text += line_end;
  }
  std::fwrite(text.data(), 1, text.size(), file.get());
  const std::int32_t result = close_text_file(std::move(file));
  LogDiscard();
  return result;
}

}  // namespace vx::serial
