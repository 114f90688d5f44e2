/*
 * Carries request streams to one programmer over UDP, with block numbers. Each request datagram
 * starts with a two-byte opcode, a two-byte block number and a channel byte. udp_send_block sends
 * up to five times until the peer acknowledges that block. udp_send_receive then waits for a reply
 * with the same opcode and block number, moves its data into programmer_link().reply, and advances
 * the block number. Socket, peer address and port and block number live in one shared
 * EthernetTransport, set up by start_ethernet_transport and reset by finish_ethernet_transport.
 */
#include "interface/ethernet_transport.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/run_waits.h"
#include "interface/programmer_link.h"

namespace vx {
namespace {

// An acknowledgement needs 4 bytes, opcode and block number; a reply's data starts after 6 bytes.
constexpr std::size_t ack_size = 4, reply_header_size = 6;
constexpr int sends_per_block = 5, reply_waits = 3;
constexpr std::uint32_t ack_wait_ms = 250, reply_wait_extra_ms = 200;

EthernetTransport udp_transport;

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Big-endian: bytes 0x12 0x34 give 0x1234.
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

std::vector<std::uint8_t> request(std::uint16_t opcode, std::uint8_t channel, std::span<const std::uint8_t> stream) {
  // Block 300 goes out as 0x01 then 0x2C.
  const std::uint8_t header[] = {static_cast<std::uint8_t>(opcode >> 8), static_cast<std::uint8_t>(opcode),
                                 static_cast<std::uint8_t>(udp_transport.block_number >> 8),
                                 static_cast<std::uint8_t>(udp_transport.block_number), channel};
  std::vector<std::uint8_t> datagram(sizeof header + stream.size());
  std::copy(std::begin(header), std::end(header), datagram.begin());
  std::copy(stream.begin(), stream.end(), datagram.begin() + sizeof header);
  return datagram;
}

// Only the sender's address is compared, against the trimmed peer address; its port is not.
bool from_peer(const platform::ReceivedDatagram& got) { return got.address == trim(udp_transport.peer_address).view(); }

// A cancel cuts a wait from its start: the block is given up, so that its late acknowledgement or
// reply, which carries its number, is never taken for the next block's.
template <typename Wait>
bool next_block_when_cut(Wait&& wait) {
  try {
    return wait();
  } catch (const CommandException&) {
    next_block_number();
    throw;
  }
}

}  // namespace

EthernetTransport& ethernet_transport() { return udp_transport; }

std::uint16_t first_block_number(std::uint32_t seed) {
  std::minstd_rand random(seed);
  // Seeded, so the same seed gives the same start. % 65535 gives 0 to 65534, and 0 becomes 1, the
  // same range next_block_number keeps.
  const auto block = static_cast<std::uint16_t>(random() % 65535);
  return block == 0 ? 1 : block;
}

void start_ethernet_transport(std::uint32_t seed, const ShortText& local_address) {
  // Every field is reset first. If creating the socket throws, its text is kept for the trace, the
  // socket stays null and later calls return early.
  udp_transport = EthernetTransport{};
  udp_transport.block_number = first_block_number(seed);
  try {
    udp_transport.socket = std::make_unique<platform::UdpSocket>();
  } catch (const std::exception& error) {
    udp_transport.socket_error = error.what();
    return;
  }
  udp_bind_to_card(local_address);
}

void finish_ethernet_transport() {
  if (udp_transport.socket) udp_transport.socket->deactivate();
  udp_transport = EthernetTransport{};
}

void next_block_number() {
  // Wraps from 65534 to 0 and then to 1, so a block number is never 0.
  udp_transport.block_number = static_cast<std::uint16_t>((udp_transport.block_number + 1) % 65535);
  if (udp_transport.block_number == 0) udp_transport.block_number = 1;
}

bool udp_active() { return udp_transport.socket && udp_transport.socket->active(); }

void set_device_ip(const ShortText& address) { udp_transport.peer_address = address; }
ShortText get_device_ip() { return udp_transport.peer_address; }
void set_device_udp_port(std::uint16_t port) { udp_transport.peer_port = port; }
std::uint16_t get_device_udp_port() { return udp_transport.peer_port; }

bool udp_send_block(std::span<const std::uint8_t> stream, std::uint8_t channel, std::uint32_t wait_ms,
                    bool take_over, std::uint8_t& status) {
  // Cleared first so an earlier reply is not read as this block's.
  programmer_link().data_received = false;
  status = udp_acknowledged;
  if (!udp_transport.socket) return false;
  const std::vector<std::uint8_t> datagram = request(take_over ? udp_take_over : udp_request, channel, stream);
  std::array<std::uint8_t, ProgrammerLink::reply_size> buffer{};
  // A datagram may be lost either way: the request is sent again, and the run takes a cancel meanwhile.
  return next_block_when_cut([&] {
    ReplyWaits waits(ReplyWaits::Cut::from_start);
    for (int send = 0; send < sends_per_block; ++send) {
      udp_transport.socket->send_to(trim(udp_transport.peer_address).str(), udp_transport.peer_port, datagram);
      for (;;) {
        const platform::ReceivedDatagram got =
            receive_reply(*udp_transport.socket, buffer, wait_ms, waits);
        if (got.address.empty()) {
          waits.lost();
          break;
        }
        // Short datagrams, other senders and other block numbers are skipped and the wait goes on,
        // so a late acknowledgement for an earlier block never counts.
        if (got.size < ack_size || !from_peer(got) || word_at(buffer, 2) != udp_transport.block_number) continue;
        const std::uint16_t opcode = word_at(buffer, 0);
        // Other opcodes from the peer with this block number are skipped as well.
        if (opcode == udp_ack) return true;
        if (opcode == udp_refused) {
          status = udp_refusal;
          return false;
        }
      }
    }
    // Reached after five sends with neither acknowledgement nor refusal.
    status = udp_no_ack;
    return false;
  });
}

bool udp_send_receive(std::span<const std::uint8_t> stream, std::uint8_t channel, std::uint32_t timeout_ms,
                      bool take_over, std::uint8_t& status) {
  // The acknowledgement wait is fixed at 250 ms; timeout_ms applies only to the reply.
  if (!udp_send_block(stream, channel, ack_wait_ms, take_over, status)) return false;
  if (!udp_transport.socket) return false;
  ProgrammerLink& link = programmer_link();
  bool accepted = false;
  next_block_when_cut([&] {
    ReplyWaits waits(ReplyWaits::Cut::from_start);
    // Only waits that bring nothing count toward the three; non-matching datagrams are read past
    // without counting.
    for (int wait = 0; wait < reply_waits && !accepted;) {
      const platform::ReceivedDatagram got =
          receive_reply(*udp_transport.socket, link.reply, timeout_ms + reply_wait_extra_ms, waits);
      link.reply_length = static_cast<std::int32_t>(got.size);
      if (got.address.empty()) {
        waits.lost();
        ++wait;
        continue;
      }
      accepted = got.size >= reply_header_size && from_peer(got) && word_at(link.reply, 0) == udp_request &&
                 word_at(link.reply, 2) == udp_transport.block_number;
    }
    return accepted;
  });
  // Moves on after the reply wait, whether a reply came or not; after a cancel,
  // next_block_when_cut already moved it.
  next_block_number();
  if (!accepted) {
    status = udp_no_reply;
    return false;
  }
  const auto size = static_cast<std::size_t>(link.reply_length);
  // Moves the data past the 6-byte header to the front: a 26-byte datagram leaves 20 bytes.
  std::copy(link.reply.begin() + reply_header_size, link.reply.begin() + static_cast<long>(size), link.reply.begin());
  link.reply_length = static_cast<std::int32_t>(size - reply_header_size);
  link.data_received = true;
  status = udp_acknowledged;
  return true;
}

void udp_send_discovery(std::span<const std::uint8_t> stream, std::uint8_t channel) {
  if (!udp_transport.socket) return;
  std::vector<std::uint8_t> full(stream.begin(), stream.end());
  // The "Server" marker and a zero byte follow the stream, so collected replies can tell this
  // request apart.
  for (const char c : std::string_view("Server")) full.push_back(static_cast<std::uint8_t>(c));
  full.push_back(0);
  const std::vector<std::uint8_t> datagram = request(udp_request, channel, full);
  // Broadcast is on only for this send. Replies are read later by udp_collect_discovery_replies.
  udp_transport.socket->set_broadcast(true);
  udp_transport.socket->send_to(trim(udp_transport.peer_address).str(), udp_transport.peer_port, datagram);
  udp_transport.socket->set_broadcast(false);
}

bool udp_bind(const ShortText& local_address) {
  // With no socket there is nothing to bind, which counts as success.
  if (!udp_transport.socket) return true;
  trace_line("Attempting network bind to :" + local_address);
  try {
    // The local port is taken from the range udp_local_port_first to udp_local_port_last.
    udp_transport.socket->bind(trim(local_address).str(), udp_local_port_first, udp_local_port_last);
  } catch (const CommandException&) {
    throw;
  } catch (const std::exception& error) {
    trace_line("IP Bind Exception :" + ShortText(error.what()));
    return false;
  }
  trace_line("ORIS/QUILL successfully set IP to :" + local_address + " port:" +
             long_to_str(udp_transport.socket->bound_port()));
  return true;
}

void udp_bind_to_card(const ShortText& local_address) {
  // When binding to the given card address fails, one more bind is tried with an empty address.
  if (udp_transport.socket && !udp_bind(local_address)) udp_bind(ShortText());
}

}  // namespace vx
