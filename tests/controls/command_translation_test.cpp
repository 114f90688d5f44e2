/*
 * Drives TOvcCommandProcessor key translation through its three tables, indexed 0, 1 and 2, which
 * the cases call default, WordStar and grid. Each table-driven case makes a fresh processor,
 * switches each table on or off, and feeds its presses in order. State such as a half-typed
 * two-key sequence therefore carries from one press to the next, but only within a case. The
 * remaining tests cover resetting that state, taking the shift state from the keyboard for
 * key-down messages, and rows whose command is ccNone letting a key fall through to the next
 * active table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/command_codes.h"
#include "controls/command_processor.h"
#include "platform/ws/keyboard.h"
#include "platform/ws/messages.h"

namespace vx::controls {
namespace {

namespace vk = ws::vk;
// Short names for the shift states; they are combined with | for Ctrl+Shift.
constexpr ws::ShiftState no_shift = ws::shift_none;
constexpr ws::ShiftState shift = ws::shift_shift;
constexpr ws::ShiftState ctrl = ws::shift_ctrl;
constexpr ws::ShiftState alt = ws::shift_alt;

// One key press with its shift state and the command TranslateKey must return for it.
struct Press {
  std::uint16_t key;
  ws::ShiftState shift;
  std::uint16_t command;
};

// A named sequence of presses and which of the three tables are active while they are translated.
struct TranslationCase {
  std::string name;
  bool default_active;
  bool wordstar_active;
  bool grid_active;
  std::vector<Press> presses;
};

// With both default and WordStar active, default is asked first, as Ctrl+C giving ccCopy shows. A
// first WordStar key returns ccSequencePending, and the next key completes the sequence alone or
// with Ctrl. A Shift or Alt second key gives ccSequenceBroken, and the key after that is
// translated afresh. Pure modifier keys between the two keep the sequence pending. After
// ccCtrlChar the next non-modifier key returns ccNoCommand; the Shift press in between does not
// use up that pass.
const std::vector<TranslationCase> translation_cases = {
    {"default: plain, Shift, Ctrl, Ctrl+Shift and Alt rows", true, false, false,
     {{vk::left, no_shift, ccLeft},
      {vk::left, shift, ccExtendLeft},
      {vk::left, ctrl, ccWordLeft},
      {vk::left, ctrl | shift, ccExtWordLeft},
      {vk::back, alt, ccRestore},
      {'C', ctrl, ccCopy},
      {'5', ctrl, ccGotoMarker5},
      {'9', ctrl | shift, ccSetMarker9},
      {vk::up, shift, ccExtendUp}}},
    {"default: keys that are no command", true, false, false,
     {{'A', no_shift, ccNoCommand},
      {vk::left, alt, ccNoCommand},
      {'Q', ctrl, ccNoCommand},
      {vk::shift, shift, ccNoCommand},
      {vk::f1 + 1, no_shift, ccNoCommand}}},
    {"wordstar behind default: default answers first", true, true, false,
     {{'S', ctrl, ccLeft}, {'C', ctrl, ccCopy}, {'Y', ctrl, ccDelLine}}},
    {"wordstar: second key alone or with Ctrl", true, true, false,
     {{'Q', ctrl, ccSequencePending},
      {'S', no_shift, ccHome},
      {'Q', ctrl, ccSequencePending},
      {'S', ctrl, ccHome},
      {'K', ctrl, ccSequencePending},
      {'5', no_shift, ccSetMarker5}}},
    {"wordstar: a shifted second key breaks the sequence", true, true, false,
     {{'Q', ctrl, ccSequencePending},
      {'S', shift, ccSequenceBroken},
      {vk::left, no_shift, ccLeft},
      {'Q', ctrl, ccSequencePending},
      {'S', alt, ccSequenceBroken}}},
    {"wordstar: modifiers in between keep the sequence waiting", true, true, false,
     {{'Q', ctrl, ccSequencePending},
      {vk::shift, shift, ccSequencePending},
      {vk::control, ctrl, ccSequencePending},
      {vk::caps_lock, no_shift, ccSequencePending},
      {'D', no_shift, ccEnd}}},
    {"wordstar: the key after ccCtrlChar passes untranslated", true, true, false,
     {{'P', ctrl, ccCtrlChar},
      {vk::shift, shift, ccNoCommand},
      {vk::left, no_shift, ccNoCommand},
      {vk::left, no_shift, ccLeft}}},
    {"grid alone", false, false, true,
     {{vk::f1 + 1, no_shift, ccTableEdit},
      {vk::up, ctrl, ccTopLeftCell},
      {vk::down, ctrl, ccBotRightCell},
      {vk::left, ctrl, ccPageLeft},
      {'Z', ctrl, ccRestore},
      {vk::home, no_shift, ccHome}}},
    {"no active table", false, false, false, {{vk::left, no_shift, ccNoCommand}}},
};

TEST(CommandTranslation, KeyPressesGiveTheirCommands) {
  for (const TranslationCase& test : translation_cases) {
    // A fresh processor per case, so a sequence left pending by one case cannot reach the next.
    TOvcCommandProcessor processor;
    processor.Table(0).SetIsActive(test.default_active);
    processor.Table(1).SetIsActive(test.wordstar_active);
    processor.Table(2).SetIsActive(test.grid_active);
    for (std::size_t n = 0; n < test.presses.size(); ++n) {
      const Press& press = test.presses[n];
      // Presses are reported 1-based, in the order the case lists them.
      SCOPED_TRACE(test.name + ", press " + std::to_string(n + 1));
      EXPECT_EQ(processor.TranslateKey(press.key, press.shift), press.command);
    }
  }
}

TEST(CommandTranslation, ResetForgetsAHalfTypedSequence) {
  TOvcCommandProcessor processor;
  processor.Table(1).SetIsActive(true);
  // Ctrl+Q starts a WordStar sequence.
  ASSERT_EQ(processor.TranslateKey('Q', ctrl), ccSequencePending);
  processor.ResetCommandProcessor();
  // Without the pending Ctrl+Q, S alone matches no row in any active table.
  EXPECT_EQ(processor.TranslateKey('S', no_shift), ccNoCommand);
}

TEST(CommandTranslation, KeyDownMessagesTakeTheKeyboardsShiftState) {
  TOvcCommandProcessor processor;
  // A key-down message carries only the key; the shift state comes from the keyboard state set by
  // note_key.
  const ws::Message key_c{1, ws::msg::key_down, 'C', 0};
  ws::note_key(vk::control, true);
  EXPECT_EQ(processor.Translate(key_c), ccCopy);
  ws::note_key(vk::shift, true);
  // With Shift also down the press is Ctrl+Shift+C, which no default row matches.
  EXPECT_EQ(processor.Translate(key_c), ccNoCommand);
  // Clears the noted keys, so plain Left reads as unshifted and later tests start with no key
  // held.
  ws::reset_keyboard();
  EXPECT_EQ(processor.Translate({1, ws::msg::key_down, vk::left, 0}), ccLeft);
}

TEST(CommandTranslation, ARowWithoutCommandLetsItsKeyFallThrough) {
  TOvcCommandProcessor processor;
  processor.Table(2).SetIsActive(true);
  TOvcCommandTable& defaults = processor.Table(0);
  // Keeps the Ctrl+Left row's position and keys but gives it ccNone.
  defaults.ReplaceCommand(defaults.IndexOfKeys({vk::left, ss_ctrl, 0, 0, 0}), {vk::left, ss_ctrl, 0, 0, ccNone});
  // A new first row for plain Home with ccNone, ahead of any other row that could match Home.
  defaults.InsertCommand(0, {vk::home, 0, 0, 0, ccNone});
  // A matched row with ccNone does not stop translation: the key falls through to the grid table,
  // which gives ccPageLeft and ccHome.
  EXPECT_EQ(processor.TranslateKey(vk::left, ctrl), ccPageLeft);
  EXPECT_EQ(processor.TranslateKey(vk::home, no_shift), ccHome);
}

}  // namespace
}  // namespace vx::controls
