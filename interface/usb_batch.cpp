/*
 * Gathers command frames into one batch buffer so that many exchanges cost one USB write and one
 * wait for replies. start_usb_batch lays down a seven-byte header, but only when batch mode is
 * set. queue_usb_frame is called with a finished frame in link_state().usb_frame; it appends that
 * frame, and flushes first when the frame count or the room would run out. flush_usb_batch patches
 * the frame count and body length into the header, sends the batch through the frame buffer,
 * checks one acknowledgement per frame plus one more, and starts a fresh batch. Any failure is
 * signalled by setting link_status to 0.
 */
#include "interface/usb_batch.h"

#include <algorithm>

#include "interface/byte_protocol.h"
#include "interface/interface_command.h"
#include "interface/link_state.h"
#include "interface/protocol_media.h"
#include "interface/usb_routing.h"

namespace vx {
namespace {

// Goes into header position 5, right after the interface command 7.
constexpr std::uint8_t batch_header_sub_command = 20;
constexpr std::size_t header_count_position = 6;
// Passed as poll_us, this puts a 3.5 s floor under a flush's wait, whatever its time-out.
constexpr std::int64_t flush_poll_us = 3'500'000;

// Copies the whole frame, header included, from the frame buffer to the end of the batch. The
// caller has already checked that it fits.
void append_frame(std::size_t frame_size) {
  ByteProtocol& protocol = byte_protocol();
  const auto& frame = link_state().usb_frame;
  std::copy_n(frame.begin(), frame_size, protocol.batch.begin() + protocol.batch_total);
  protocol.batch_total = static_cast<std::uint16_t>(protocol.batch_total + frame_size);
}

// The batch may grow to neither limit, so the smaller one bounds it.
std::size_t batch_room() { return std::min<std::size_t>(ByteProtocol::batch_byte_limit, ByteProtocol::batch_buffer_size); }

}  // namespace

// Outside batch mode this returns without touching batch_active, and frames keep going out one by
// one.
void start_usb_batch() {
  ByteProtocol& protocol = byte_protocol();
  if (!protocol.batch_mode) return;
  protocol.batch_active = true;
  protocol.batch_total = 0;
  protocol.batch_frames = 0;
  // The start bytes, a length of 0x00 0x03 and a count of 0 that flush_usb_batch overwrites, the
  // interface command 7 and the sub-command.
  const std::uint8_t header[] = {0xAA, 0x55, 0x00, 0x03, 7, batch_header_sub_command, 0};
  std::copy(std::begin(header), std::end(header), protocol.batch.begin());
  protocol.batch_total = sizeof header;
}

// A flush happens when the frame limit is reached or when the frame would not stay below the room.
// When that flush fails, the frame is dropped with link_status already 0.
void queue_usb_frame(std::int32_t timeout_ms) {
  ByteProtocol& protocol = byte_protocol();
  const std::size_t frame_size = LinkState::usb_header_size + protocol.payload_length;
  // Cleared here so that the next command builds its payload from the start.
  protocol.payload_length = 0;
  if (protocol.batch_frames >= ByteProtocol::batch_frame_limit || protocol.batch_total + frame_size >= batch_room()) {
    // The frame stays in the frame buffer while the batch before it goes out.
    flush_usb_batch(timeout_ms);
    if (link_state().link_status == 0) return;
  }
  // Reached only with a batch that still has no room, which after a flush holds just the header. A
  // frame this large can never be batched.
  if (protocol.batch_total + frame_size >= batch_room()) {
    link_state().link_status = 0;
    return;
  }
  append_frame(frame_size);
  ++protocol.batch_frames;
}

// Sends the batch as one frame and waits for count + 1 acknowledgements. A missing acknowledgement
// or a wrong byte sets link_status to 0.
void flush_usb_batch(std::int32_t timeout_ms) {
  ByteProtocol& protocol = byte_protocol();
  LinkState& link = link_state();
  if (!protocol.batch_active) return;
  // The batch goes out through the frame buffer (on WinDriver its reply comes back there);
  // a frame waiting in it is kept aside.
  std::array<std::uint8_t, LinkState::usb_buffer_size> waiting_frame = link.usb_frame;
  const std::uint16_t count = protocol.batch_frames;
  protocol.batch[header_count_position] = static_cast<std::uint8_t>(count);
  // The header's length counts everything after the frame header, stored high byte first; for
  // example, a body of 0x0123 is written as 0x01, 0x23.
  const auto body = static_cast<std::uint16_t>(protocol.batch_total - LinkState::usb_header_size);
  protocol.batch[2] = static_cast<std::uint8_t>(body >> 8);
  protocol.batch[3] = static_cast<std::uint8_t>(body);
  std::copy_n(protocol.batch.begin(), protocol.batch_total, link.usb_frame.begin());
  usb_port_write(protocol.batch_total, timeout_ms + 100);
  if (!usb_wait_for_replies(count + 1, timeout_ms, flush_poll_us, true)) {
    link.link_status = 0;
  } else {
    // The test i <= count reads count + 1 bytes, matching the count + 1 that were waited for.
    for (std::int32_t i = 0; i <= count; ++i) {
      usb_port_read(1);
      if (link.usb_reply[0] != acknowledgement) link.link_status = 0;
    }
  }
  // The waiting frame is put back before the new batch starts, so a queue_usb_frame that flushed
  // can append it.
  link.usb_frame = waiting_frame;
  start_usb_batch();
}

}  // namespace vx
