/*
 * Serves a stand-alone programmer's datagram link on loopback. The constructor binds a main socket
 * and a broadcast socket on one port and registers with the platform as a UDP responder, whose
 * calls to service() drain both sockets into take(). A broadcast discovery request is answered
 * with the programmer's device info. A direct request runs through the programmer, and the reply
 * for the last block is kept so that a repeated block is answered again without being run twice.
 */
#include "sim/programmer/sim_programmer_udp.h"

#include <array>
#include <stdexcept>

#include "sim/pod/reply_words.h"

namespace vx::sim {
namespace {

constexpr std::uint16_t request = 3, ack = 4, refused = 6, take_over = 7;
constexpr std::size_t header_size = 5;

// Throws std::invalid_argument, so a non-loopback address fails the constructor before any socket
// is bound.
void need_loopback(const std::string& address) {
  if (!platform::is_loopback_address(address)) throw std::invalid_argument(address + " is not a loopback address");
}

bool is_discovery(std::span<const std::uint8_t> stream) {
  static constexpr std::array<std::uint8_t, 8> wanted{0x20, 'S', 'e', 'r', 'v', 'e', 'r', 0};
  // std::equal over both ranges also compares their lengths, so the payload must be exactly these
  // eight bytes and nothing more.
  return std::equal(stream.begin(), stream.end(), wanted.begin(), wanted.end());
}

}  // namespace

SimProgrammerUdp::SimProgrammerUdp(SimProgrammer& programmer, const std::string& address, std::uint16_t port,
                                   const std::string& broadcast_address)
    : programmer_(programmer), address_(address) {
  need_loopback(address);
  need_loopback(broadcast_address);
  socket_.bind(address, port, port);
  // Takes the port the main socket actually holds from bound_port() rather than the requested one,
  // so both sockets listen on the same port.
  broadcast_.bind(broadcast_address, socket_.bound_port(), socket_.bound_port(), true);
  platform::add_udp_responder(this);
}

SimProgrammerUdp::~SimProgrammerUdp() { platform::remove_udp_responder(this); }

void SimProgrammerUdp::service() {
  std::array<std::uint8_t, 8192> buffer{};
  for (;;) {
    const platform::ReceivedDatagram got = socket_.take_waiting(buffer);
    // An empty sender address means nothing is waiting. The main socket is drained fully before
    // the broadcast socket is read.
    if (got.address.empty()) break;
    take(got, std::span(buffer).first(got.size), false);
  }
  for (;;) {
    const platform::ReceivedDatagram got = broadcast_.take_waiting(buffer);
    if (got.address.empty()) break;
    take(got, std::span(buffer).first(got.size), true);
  }
}

void SimProgrammerUdp::take(const platform::ReceivedDatagram& got, std::span<const std::uint8_t> datagram,
                            bool broadcast) {
  // Datagrams shorter than the five-byte header (opcode at 0, block at 2, channel at 4) and any
  // sender off loopback are dropped without a reply.
  if (datagram.size() < header_size || !platform::is_loopback_address(got.address)) return;
  const std::uint16_t opcode = word_at(datagram, 0), block = word_at(datagram, 2);
  const std::uint8_t channel = datagram[4];
  const std::span<const std::uint8_t> stream = datagram.subspan(header_size);
  if (broadcast) {
    if (opcode != request || channel != 1 || !is_discovery(stream)) return;
    send(got, ack, block, nullptr);
    const std::vector<std::uint8_t> info(programmer_.config().device_info.begin(),
                                         programmer_.config().device_info.end());
    send(got, request, block, &info);
    return;
  }
  if (opcode != request && opcode != take_over) return;
  ++requests_;
  // held_by_other_ counts refusals still to come. At 2, the next two requests or take-overs are
  // refused and the third is served. A lock refuses only plain requests: a take_over gets through
  // and clears it on the next line.
  if ((locked_ && opcode == request) || held_by_other_ > 0) {
    if (held_by_other_ > 0) --held_by_other_;
    send(got, refused, block, nullptr);
    return;
  }
  locked_ = false;
  send(got, ack, block, nullptr);
  // A block equal to the last is a repeat, so execute is not run again and the stored reply is
  // resent. Block 5 arriving twice runs the programmer once but answers twice.
  if (last_block_ != block) {
    last_block_ = block;
    last_reply_ = programmer_.execute(channel, stream);
    // A reset forgets the last block.
    if (!last_reply_) last_block_.reset();
  }
  // When execute gave no reply, the ack is all the sender gets.
  if (last_reply_) send(got, request, block, &*last_reply_);
}

void SimProgrammerUdp::send(const platform::ReceivedDatagram& to, std::uint16_t opcode, std::uint16_t block,
                            const std::vector<std::uint8_t>* reply) {
  // Opcode and block go high byte first, so an ack or refusal is four bytes. A reply adds two zero
  // bytes before its body.
  std::vector<std::uint8_t> datagram{static_cast<std::uint8_t>(opcode >> 8), static_cast<std::uint8_t>(opcode),
                                     static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
  if (reply != nullptr) {
    datagram.push_back(0);
    datagram.push_back(0);
    datagram.insert(datagram.end(), reply->begin(), reply->end());
  }
  socket_.send_to(to.address, to.port, datagram);
}

}  // namespace vx::sim
