/*
 * Builds a logic-array image from firmware records and writes it to a Universal FX through the
 * interface's logic command. Every step is one packet: a list of small operations that ends with
 * the end byte, sent after a four-byte header, after which a fixed count of 16-bit replies is read
 * while the link holds. update_fx_logic runs in this order: identify, erase the three arrays,
 * program the main array and then the secondary array row by row, read both back and compare, then
 * send the closing packets. A lost link or a mismatch ends the run with a status line and false.
 */
#include "fwupdate/fx_logic.h"

#include <algorithm>
#include <vector>

#include "foundation/run_waits.h"
#include "fwupdate/update_progress.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/link_state.h"

namespace vx::fwupdate {
namespace {

using Ops = std::vector<std::uint8_t>;

// The sub-command goes out added to the protocol's command offset, and end_op closes every packet;
// it is the one byte sent through SEND_CMD_LONG instead of SEND8.
constexpr std::uint8_t logic_interface_command = 7, logic_sub_command = 31, end_op = 0x01;
// The main array is 288 rows of 24 words, 13824 bytes (0x3600) from image offset 0. The secondary
// array is 64 rows of 8 words, 1024 bytes from 0x3600, so it ends at 0x3A00, exactly
// fx_logic_size.
constexpr std::size_t main_rows = 288, main_row_words = 24, secondary_rows = 64, secondary_row_words = 8;
constexpr std::uint32_t secondary_offset = 0x3600;
// Passed to pld_delay_ms after each of the three erase selects: 500 ms, that is 500000
// microseconds per array.
constexpr std::uint16_t erase_wait_ms = 500;
constexpr std::uint8_t main_array = 0x00, secondary_array = 0x01, third_array = 0x21;
constexpr std::uint8_t erase_instruction = 0xF2, program_instruction = 0xF4, read_instruction = 0x05;

const char* const verification_failed = "Failed on verification of Logic Arrays";
// A lost link fails the step whatever the words read back.
const char* const logic_link_lost = "Error. Check Port, Power, and Connections.";

// The operations, each answered with one word but E.
void E(Ops& ops) { ops.push_back(end_op); }
void R(Ops& ops) { ops.insert(ops.end(), {0x04, 0x00, 0x00, 0x00}); }
void P(Ops& ops) { ops.insert(ops.end(), {0x05, 0x00, 0x00, 0x00}); }
void I(Ops& ops, std::uint8_t i) { ops.insert(ops.end(), {0x06, 0x0A, 0x02, i, 0x02, 0x00}); }
void J(Ops& ops) { ops.insert(ops.end(), {0x06, 0x0A, 0x03, 0xFF, 0x02, 0x00}); }
void A(Ops& ops, std::uint8_t x) { ops.insert(ops.end(), {0x02, 0x0E, 0x00, x, 0x20, 0x00}); }
void D(Ops& ops, std::uint8_t b1, std::uint8_t b2) { ops.insert(ops.end(), {0x02, 0x10, b1, b2, 0x80, 0x00}); }
void Q(Ops& ops) { ops.insert(ops.end(), {0x09, 0x00, 0x00, 0x00, 0xFF}); }

// S(x, i) without its final E.
void select_ops(Ops& ops, std::uint8_t x, std::uint8_t i) {
  // Counting one reply per operation but E gives 3 + 3 + 3 = 9 replies, which is the count
  // select_array asks for once the caller appends the closing E.
  P(ops), I(ops, 0x03), R(ops), E(ops), R(ops), A(ops, x), R(ops), E(ops), P(ops), I(ops, i), R(ops);
}

// Sends a packet whose last operation is E, and gives back its replies;
// nothing when the link failed.
std::optional<std::vector<std::uint16_t>> packet(const Ops& ops, std::uint16_t reply_count) {
  // Header: the interface command, the offset sub-command, then the reply count high byte first; a
  // count of 9 goes out as 0x00, 0x09.
  SEND8(logic_interface_command);
  SEND8(static_cast<std::uint8_t>(byte_protocol().command_offset + logic_sub_command));
  SEND8(static_cast<std::uint8_t>(reply_count >> 8));
  SEND8(static_cast<std::uint8_t>(reply_count));
  // Every operation byte but the last goes out plainly; the caller must end ops with E, because
  // the last byte is sent through SEND_CMD_LONG.
  for (std::size_t i = 0; i + 1 < ops.size(); ++i) SEND8(ops[i]);
  SEND_CMD_LONG(ops.back());
  std::vector<std::uint16_t> replies;
  // Reading stops as soon as link_status drops to 0, and the check below then drops the partial
  // list, so callers get either all reply_count words or nothing.
  for (std::uint16_t i = 0; i < reply_count && link_state().link_status != 0; ++i) {
    RECV16();
    replies.push_back(static_cast<std::uint16_t>(link_state().reply_word));
  }
  if (link_state().link_status == 0) return std::nullopt;
  return replies;
}

// Only the link is judged here; the nine replies are not inspected.
bool select_array(std::uint8_t x, std::uint8_t i) {
  Ops ops;
  select_ops(ops, x, i);
  E(ops);
  return packet(ops, 9).has_value();
}

// One row: R, D(word), R, E for each word; three replies per word.
std::optional<std::vector<std::uint16_t>> row(std::span<const std::uint8_t> words) {
  Ops ops;
  // words[at] is the high byte and words[at + 1] the low byte of a word. R, D, R gives three
  // replies and E none, so a main row of 48 bytes asks for 72 replies and a secondary row of 16
  // bytes asks for 24.
  for (std::size_t at = 0; at < words.size(); at += 2) R(ops), D(ops, words[at], words[at + 1]), R(ops), E(ops);
  return packet(ops, static_cast<std::uint16_t>(words.size() / 2 * 3));
}

// Row r starts at offset + r * row_words * 2; secondary row 1 starts at 0x3600 + 16 = 0x3610. The
// loop stops at the first row whose packet loses the link.
bool program_array(const FxLogicImage& image, std::uint32_t offset, std::size_t rows, std::size_t row_words) {
  for (std::size_t r = 0; r < rows; ++r) {
    if (!row(std::span(image).subspan(offset + r * row_words * 2, row_words * 2))) return false;
  }
  return true;
}

// A lost link and a mismatch are kept apart so the caller can show a different status line for
// each.
enum class Verified : std::uint8_t { same, differs, link_failed };

// Reads the rows back (the words sent as FF FF, or in the secondary array the
// eighth as the word compared last) and compares the second reply of each word.
Verified verify_array(const FxLogicImage& image, std::uint32_t offset, std::size_t rows, std::size_t row_words,
                      bool secondary, std::uint16_t& last_read) {
  for (std::size_t r = 0; r < rows; ++r) {
    // Each row is sent as a fresh buffer of row_words * 2 bytes, all 0xFF unless the secondary
    // case rewrites its last word.
    std::vector<std::uint8_t> sent(row_words * 2, 0xFF);
    if (secondary) {
      sent[sent.size() - 2] = static_cast<std::uint8_t>(last_read >> 8);
      sent[sent.size() - 1] = static_cast<std::uint8_t>(last_read);
    }
    // last_read is the caller's variable, so the first secondary row sends the final word read
    // from the main array.
    const std::optional<std::vector<std::uint16_t>> replies = row(sent);
    if (!replies) return Verified::link_failed;
    for (std::size_t w = 0; w < row_words; ++w) {
      const std::uint32_t at = offset + static_cast<std::uint32_t>((r * row_words + w) * 2);
      // Index w * 3 + 1 is the reply to D, the middle of that word's R, D, R; for word 2 that is
      // reply 7.
      last_read = (*replies)[w * 3 + 1];
      // The first differing word ends verification without reading the rows that follow.
      if ((last_read >> 8) != image[at] || (last_read & 0xFF) != image[at + 1]) return Verified::differs;
    }
  }
  return Verified::same;
}

// The first packet asks for 21 replies: the main-array select and the program select give 3 + 3 +
// 3, and the four closing words give 4 × 3. The second packet gives 3 + 3 = 6.
bool finish_packets() {
  Ops finish;
  P(finish), I(finish, 0x03), R(finish), E(finish), R(finish), A(finish, main_array), R(finish), E(finish);
  P(finish), I(finish, program_instruction), R(finish), E(finish);
  constexpr std::uint8_t closing_words[][2] = {{0x6B, 0xFF}, {0xFF, 0xFF}, {0xBF, 0xFC}, {0xF9, 0xE7}};
  for (const auto& word : closing_words) R(finish), D(finish, word[0], word[1]), R(finish), E(finish);
  if (!packet(finish, 21)) return false;
  Ops end;
  P(end), I(end, 0x01), R(end), E(end), P(end), J(end), R(end), E(end);
  return packet(end, 6).has_value();
}

// Shows the line and returns false so that callers can return its result directly.
bool fail_logic_step(const ShortText& line) {
  update_status(line);
  return false;
}

}  // namespace

// Records that are empty or cross either edge of the window are skipped whole, and the end is
// computed in 64 bits. A 4-byte record at 0x1000010 lands at image[0x10..0x13]; one at 0x10039FE
// ends at 0x1003A02 and is skipped. A later record overwrites an earlier one where they overlap,
// and uncovered bytes stay zero.
std::optional<FxLogicImage> fx_logic_image(std::span<const FirmwareRecord> records) {
  FxLogicImage image{};
  bool any = false;
  for (const FirmwareRecord& record : records) {
    const std::uint64_t first = record.address, end = first + record.bytes.size();
    if (record.bytes.empty() || first < fx_logic_start || end > std::uint64_t{fx_logic_start} + fx_logic_size) continue;
    std::copy(record.bytes.begin(), record.bytes.end(), image.begin() + (first - fx_logic_start));
    any = true;
  }
  if (!any) return std::nullopt;
  return image;
}

// The milliseconds are widened to 64 bits before scaling, so 500 becomes 500000.
void pld_delay_ms(std::uint16_t ms) { wait_taking_cancel(std::int64_t{ms} * 1000); }

bool update_fx_logic(const StepPermit&, std::uint8_t universal_kind, const FxLogicImage& image) {
  // Any other kind returns false at once, before any status line is shown.
  if (universal_kind != universal_fx) return false;
  update_status("Updating Quorvex FX Logic, please wait ...");
  Ops identify;
  Q(identify), P(identify), I(identify, 0xCC), R(identify), E(identify);
  if (!packet(identify, 4)) return fail_logic_step(logic_link_lost);
  update_status("Erasing Logic ...");
  // Erased in the order third, secondary, main, with the wait after each select.
  for (const std::uint8_t x : {third_array, secondary_array, main_array}) {
    if (!select_array(x, erase_instruction)) return fail_logic_step(logic_link_lost);
    pld_delay_ms(erase_wait_ms);
  }
  update_status("Programming Logic Main Array ...");
  // The || short-circuits, so no row is sent when the select packet loses the link.
  if (!select_array(main_array, program_instruction) || !program_array(image, 0, main_rows, main_row_words)) {
    return fail_logic_step(logic_link_lost);
  }
  update_status("Programming Logic Secondary Array ...");
  if (!select_array(secondary_array, program_instruction) ||
      !program_array(image, secondary_offset, secondary_rows, secondary_row_words)) {
    return fail_logic_step(logic_link_lost);
  }
  // Starts at 0 and is shared by both passes. The main pass does not send it but updates it, which
  // gives the first secondary row its final word.
  std::uint16_t last_read = 0;
  for (const bool secondary : {false, true}) {
    update_status("Verifying Logic Arrays ...");
    // Each pass selects its own array with the read instruction before its rows are read.
    if (!select_array(secondary ? secondary_array : main_array, read_instruction))
      return fail_logic_step(logic_link_lost);
    const Verified verified =
        secondary ? verify_array(image, secondary_offset, secondary_rows, secondary_row_words, true, last_read)
                  : verify_array(image, 0, main_rows, main_row_words, false, last_read);
    if (verified == Verified::link_failed) return fail_logic_step(logic_link_lost);
    if (verified == Verified::differs) return fail_logic_step(verification_failed);
  }
  // The closing packets are sent only after both arrays have compared equal.
  if (!finish_packets()) return fail_logic_step(logic_link_lost);
  update_status("Success.");
  return true;
}

}  // namespace vx::fwupdate
