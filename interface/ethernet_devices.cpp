/*
 * Finds programmers on the network and keeps them in a fixed-size device list.
 * discover_ethernet_devices clears the list and broadcasts a device-info request.
 * collect_ethernet_devices then gathers the replies, keeps one record per sender address, parses
 * each reply's comma-separated text into its record and sorts the list by address. Errors other
 * than CommandException switch the Ethernet side off, and later calls then return at once. Trace
 * lines are written unless discovery is set to be quiet.
 */
#include "interface/ethernet_devices.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/kstring.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "interface/ethernet_transport.h"
#include "interface/programmer_link.h"
#include "interface/programmer_writes.h"
#include "platform/net.h"

namespace vx {
namespace {

// A discovery datagram is read into 255 bytes. Sender addresses are cut to 30 characters, and a
// reply's text starts 6 bytes in.
constexpr std::size_t discovery_buffer_size = 255, sender_length = 30, text_offset = 6;
constexpr std::uint8_t device_info_command = 0x20;

EthernetDeviceList ethernet_list;

ShortText cut(const ShortText& text, std::size_t max) { return text.substr(0, max); }

std::size_t comma(const ShortText& text) { return text.view().find(','); }

ShortText take(const ShortText& text) {
  const std::size_t at = comma(text);
  // With no comma this gives an empty field, so the last field of a text is read from the text
  // itself.
  return at == std::string_view::npos ? ShortText() : text.substr(0, at);
}

void drop(ShortText& text) {
  const std::size_t at = comma(text);
  // With no comma the text stays as it is.
  if (at != std::string_view::npos) text = text.substr(at + 1);
}

bool has_comma(const ShortText& text) { return comma(text) != std::string_view::npos; }

// Takes the trimmed field only when all of it is a decimal int32. " 12 " gives 12, while "12a", an
// empty field and overflow all fail.
bool number(const ShortText& field, std::int32_t& value) {
  const ShortText trimmed = trim(field);
  const std::string_view digits = trimmed.view();
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
}

std::int32_t number_or_zero(const ShortText& field) {
  std::int32_t value = 0;
  return number(field, value) ? value : 0;
}

ShortText duration_field(const ShortText& field) {
  std::int32_t value = 0;
  // A field that is not a number shows as the placeholder "--h--m".
  return number(field, value) ? format_duration(static_cast<std::uint32_t>(value)) : ShortText("--h--m");
}

void short_form(ShortText& t, EthernetDeviceRecord& r, bool query) {
  // With one field left it is field 8, and the revision defaults to "Rev. B"; otherwise the
  // revision is the field after it.
  if (!has_comma(t)) {
    r.reply_field_8 = cut(t, 60);
    r.revision = "Rev. B";
  } else {
    r.reply_field_8 = cut(take(t), 60);
    drop(t);
    r.revision = cut(has_comma(t) ? take(t) : t, 30);
  }
  // Only a query fills MAC, extra text and durations, from the sap_query functions.
  if (!query) return;
  r.extra_text = cut(sap_query_extra_text(60), 60);
  r.mac_address = cut(sap_query_mac(), 60);
  sap_query_first_duration(r.first_duration, 10);
  sap_query_second_duration(r.second_duration, 10);
}

void long_form(ShortText& t, EthernetDeviceRecord& r) {
  // Without a further comma only field 8 is set and the other fields are blanked.
  if (!has_comma(t)) {
    r.reply_field_8 = cut(t, 60);
    r.extra_text = ShortText();
    r.mac_address = ShortText();
    r.first_duration = "--h--m";
    r.second_duration = "--h--m";
    return;
  }
  r.reply_field_8 = cut(take(t), 60);
  const auto next = [&t] {
    drop(t);
    return take(t);
  };
  // Fields follow in order: revision, MAC, two durations, field 13 and extra text. Missing ones
  // come out empty.
  r.revision = cut(next(), 30);
  r.mac_address = cut(next(), 60);
  r.first_duration = cut(duration_field(next()), 10);
  r.second_duration = cut(duration_field(next()), 10);
  r.reply_field_13 = cut(next(), 30);
  r.extra_text = cut(next(), 60);
  drop(t);
  // The last field is whatever remains, cut to 5 characters.
  r.reply_field_15 = cut(t, 5);
}

void not_active() {
  if (!ethernet_transport().quiet_discovery) {
    WRITELN_TO_DEBUG("Ethernet functionality not active - " + ethernet_transport().socket_error + ".");
  }
  // Both failure paths set disabled, so discover and collect return at once afterwards.
  ethernet_transport().disabled = true;
}

void not_enabled(const std::exception& error) {
  ethernet_transport().disabled = true;
  if (!ethernet_transport().quiet_discovery) {
    WRITELN_TO_DEBUG("Ethernet functionality not enabled - " + ShortText(error.what()));
  }
}

struct StoredReply {
  std::string address;
  ShortText text;
};

}  // namespace

EthernetDeviceList& ethernet_devices() { return ethernet_list; }

void clear_ethernet_device_record(EthernetDeviceRecord& record) { record = EthernetDeviceRecord{}; }

void clear_ethernet_device_list() {
  for (EthernetDeviceRecord& record : ethernet_list.records) clear_ethernet_device_record(record);
  ethernet_list.count = 0;
}

std::int32_t get_ethernet_device_count() { return ethernet_list.count; }

void set_ethernet_device_count(std::int32_t count) {
  ethernet_list.count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(EthernetDeviceList::max_replies));
}

void parse_discovery_reply(const ShortText& text, EthernetDeviceRecord& r, bool query) {
  // Text not starting with "VLX" leaves the record untouched. "VLX,0,Name,X,1,2,Y,Z" gives type 0
  // and name "Name", then field 8 "Z" with revision "Rev. B".
  if (text.view().substr(0, 3) != "VLX") return;
  ShortText t = text;
  r.reply_field_13 = ShortText();
  r.extra_text = ShortText();
  r.reply_field_15 = ShortText();
  r.mac_address = ShortText();
  r.first_duration = "--h--m";
  r.second_duration = "--h--m";
  drop(t);
  r.type_code = number_or_zero(take(t));
  drop(t);
  r.device_name = cut(take(t), 120);
  drop(t);
  r.reply_field_4 = cut(take(t), 120);
  drop(t);
  r.reply_number_5 = static_cast<std::uint8_t>(number_or_zero(take(t)));
  drop(t);
  r.reply_number_6 = static_cast<std::uint8_t>(number_or_zero(take(t)));
  drop(t);
  r.reply_field_7 = cut(take(t), 60);
  drop(t);
  if (r.type_code == 0) {
    short_form(t, r, query);
  } else {
    long_form(t, r);
  }
}

void sap_get_device_info(EthernetDeviceRecord& record) {
  const SapStream stream{device_info_command};
  ShortText text;
  // A failed exchange leaves the text empty, which the parse ignores.
  if (sap_send_receive(stream, sap_query_channel)) text = sap_reply_text();
  parse_discovery_reply(text, record, true);
}

void discover_ethernet_devices() {
  EthernetTransport& transport = ethernet_transport();
  if (transport.disabled) return;
  if (!udp_active()) return not_active();
  try {
    clear_ethernet_device_list();
    // Leaves the peer set to the broadcast address and programmer port.
    set_device_ip(ShortText(platform::net_settings().broadcast_address));
    set_device_udp_port(platform::net_settings().programmer_port);
    const SapStream stream{device_info_command};
    udp_send_discovery(stream, sap_query_channel);
  } catch (const CommandException&) {
    // A CommandException passes through to the caller; any other exception only disables Ethernet.
    throw;
  } catch (const std::exception& error) {
    not_enabled(error);
  }
}

void udp_collect_discovery_replies(std::uint32_t wait_ms) {
  EthernetTransport& transport = ethernet_transport();
  // Does nothing without a socket.
  if (!transport.socket) return;
  std::vector<StoredReply> replies;
  std::array<std::uint8_t, discovery_buffer_size> buffer{};
  // Each receive waits up to wait_ms. The loop ends when a wait brings no sender or when
  // max_replies replies are stored.
  while (replies.size() < EthernetDeviceList::max_replies) {
    const platform::ReceivedDatagram got = receive_taking_cancel(*transport.socket, buffer, wait_ms);
    if (got.address.empty()) break;
    if (got.size < 4) continue;
    const std::uint8_t opcode = buffer[1];
    // Byte 1 is the low byte of the opcode. Only 3 and 4 are kept, and opcode 4 replies are stored
    // with empty text.
    if (opcode != 3 && opcode != 4) continue;
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()) + std::min(got.size, text_offset),
                                got.size - std::min(got.size, text_offset));
    // Drops opcode 3 datagrams whose text starts with the "Server" marker that udp_send_discovery
    // appends, so such a request is not listed as a device.
    if (opcode == 3 && got.size > 11 && text.substr(0, 6) == "Server") continue;
    replies.push_back({got.address.substr(0, sender_length), opcode == 3 ? ShortText(text) : ShortText()});
  }
  ethernet_list.count = 0;
  const auto held = [](const std::string& address) {
    return std::any_of(ethernet_list.records.begin(), ethernet_list.records.begin() + ethernet_list.count,
                       [&](const EthernetDeviceRecord& r) { return r.ip_address == address; });
  };
  // First pass: one record per distinct, non-blank sender address, in order of arrival.
  for (const StoredReply& reply : replies) {
    if (held(reply.address) || trim(ShortText(reply.address)).empty()) continue;
    ethernet_list.records[static_cast<std::size_t>(ethernet_list.count++)].ip_address = reply.address;
  }
  // Second pass: every reply is parsed into its sender's record, so a later "VLX" text overwrites
  // an earlier one.
  for (const StoredReply& reply : replies) {
    for (std::int32_t k = 0; k < ethernet_list.count; ++k) {
      EthernetDeviceRecord& record = ethernet_list.records[static_cast<std::size_t>(k)];
      if (record.ip_address == reply.address) parse_discovery_reply(reply.text, record, true);
    }
  }
  // Moves to a new block number so later exchanges do not match the one used for discovery.
  next_block_number();
}

std::int32_t collect_ethernet_devices() {
  if (ethernet_transport().disabled) return 0;
  if (!udp_active()) {
    not_active();
    return 0;
  }
  try {
    udp_collect_discovery_replies(200);
    sort_ethernet_device_list();
  } catch (const CommandException&) {
    throw;
  } catch (const std::exception& error) {
    not_enabled(error);
  }
  // After an error, returns the count reached before it.
  return get_ethernet_device_count();
}

void sort_ethernet_device_list() {
  std::stable_sort(ethernet_list.records.begin(), ethernet_list.records.begin() + ethernet_list.count,
                   [](const EthernetDeviceRecord& a, const EthernetDeviceRecord& b) {
                     return trim(a.ip_address).view() < trim(b.ip_address).view();
                   });
}

}  // namespace vx
