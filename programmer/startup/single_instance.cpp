/*
 * Keeps one running copy per installation. Window messages are registered first, then a named lock
 * is probed. The first copy keeps the lock and opens a channel for later copies; a later copy
 * signals the first one with the instance message. All of this shares one file-scope
 * SingleInstance, so register_programmer_messages must come before signal_first_copy, or the
 * message id sent is still 0.
 */
#include "programmer/startup/single_instance.h"

#include <algorithm>
#include <string>

#include "foundation/kstring.h"
#include "foundation/system_helpers.h"
#include "platform/ws/instance_channel.h"
#include "platform/ws/registered_messages.h"

namespace vx::programmer {
namespace {

SingleInstance instance;

ShortText program_path() {
  ShortText path;
  GET_EXE_PATH(path);
  return path;
}

}  // namespace

SingleInstance& single_instance() { return instance; }

void register_programmer_messages() {
  // The upper-cased executable path is part of the name, so copies in different folders do not
  // signal each other, and two spellings of one path differing in case match.
  const ShortText name = upper_case(program_path() + " CQUILLHCS08 Programmer Version 1.71.00.00");
  ProgrammerMessages& messages = instance.messages;
  messages.instance = ws::register_window_message(name.view());
  messages.maximize_ide = ws::register_window_message("VELMORIX - MAXIMIZE IDE!");
  messages.close_down_applications = ws::register_window_message("VELMORIX - CLOSE DOWN APPLICATIONS!");
  messages.a_la_maximize = ws::register_window_message("VELMORIX - A LA MAXIMIZE!");
}

bool probe_running_instance() {
  // Any lock held and channel opened before are released first, so a repeated probe starts from
  // nothing.
  close_instance_mapping();
  // The path with its extension set to RUN, or the path unchanged when that fails, with each
  // backslash made a K: C:\Q\PROG.EXE gives C:KQKPROG.RUN.
  std::string name = replace_extension(program_path(), "RUN").value_or(program_path()).str();
  std::replace(name.begin(), name.end(), '\\', 'K');
  return instance.mapping.probe(name);
}

std::optional<std::string> lock_place_note() {
  const platform::InstanceLock& lock = instance.mapping;
  if (!lock.held()) return "No folder can hold the programmer's lock: no other copy is kept out.";
  // No line when the lock sits in the first folder tried.
  if (lock.passed_over().empty()) return std::nullopt;
  return "The folder " + lock.passed_over() + " cannot hold the programmer's lock: it is held in " + lock.path() + ".";
}

void signal_first_copy(std::string_view note) { ws::send_to_first_copy(instance.mapping, instance.messages.instance, note); }

void listen_for_later_copies() { instance.channel_open = ws::open_instance_channel(instance.mapping); }

void close_instance_mapping() {
  // The channel is closed only if it was opened; the lock is released either way.
  if (instance.channel_open) ws::close_instance_channel();
  instance.channel_open = false;
  instance.mapping.release();
}

}  // namespace vx::programmer
