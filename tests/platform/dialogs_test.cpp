/*
 * Tests how dialogs are answered when no user is asked. non_interactive_answer picks the button of
 * a dialog that does least, or a form's own answer, and with_default_extension completes file
 * names. The process-wide responder can be swapped with install_dialog_responder or passed over
 * while dialogs are marked unattended. Tests that install a responder hand the previous one back,
 * so later tests see the default.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

namespace vx::platform {
namespace {

TEST(NonInteractiveAnswer, TakesTheButtonThatDoesLeast) {
  struct Case {
    DialogButtons buttons;
    DialogResult expected;
  };
  // Cancel or no beats ok or yes, abort beats retry and ignore, ignore beats retry, and no to all
  // beats both yeses. A lone retry and an empty set both fall back to cancel, though it is not
  // among the buttons.
  const Case cases[] = {
      {button_ok, result_ok},
      {button_yes | button_no, result_no},
      {button_ok | button_cancel, result_cancel},
      {button_yes | button_no | button_cancel, result_cancel},
      {button_abort | button_retry | button_ignore, result_abort},
      {button_retry | button_ignore, result_ignore},
      {button_yes | button_yes_to_all | button_no_to_all, result_no_to_all},
      {button_retry, result_cancel},
      {0, result_cancel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(non_interactive_answer(c.buttons), c.expected) << "buttons " << c.buttons;
  }
}

TEST(FileOpenDialog, ANameWithoutExtensionGetsTheDefaultOne) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  // The extension is added only when the last path part has no dot, and a dot in a folder name
  // does not count. A trailing dot keeps the name, and an empty name, an empty extension or a
  // trailing slash leave it unchanged.
  const Case cases[] = {
      {"fw", "s19", "fw.s19"},
      {"/opt/fw/usbbdmens", "s19", "/opt/fw/usbbdmens.s19"},
      {"fw.hex", "s19", "fw.hex"},
      {"/opt/fw.d/usbbdmens", "s19", "/opt/fw.d/usbbdmens.s19"},
      {"fw.", "s19", "fw."},
      {"fw", "", "fw"},
      {"/opt/fw/", "s19", "/opt/fw/"},
      {"", "s19", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(with_default_extension(c.name, c.extension), c.expected) << c.name;
}

TEST(NonInteractiveAnswer, AFormMayNameItsOwnAnswerAmongItsButtons) {
  // The fourth field is the answer given when nobody is asked. It is used only if it names one of
  // the form's buttons; otherwise the button rule gives no.
  FormDialog form{"Warning", "Use p_paddr?", button_yes | button_no, result_yes};
  EXPECT_EQ(non_interactive_answer(form), result_yes);
  form.unattended_answer = result_ok;
  EXPECT_EQ(non_interactive_answer(form), result_no) << "not one of its buttons";
  form.unattended_answer = result_none;
  EXPECT_EQ(non_interactive_answer(form), result_no);
}

TEST(NonInteractiveResponder, WritesTheQuestionAndItsAnswerToStderr) {
  testing::internal::CaptureStderr();
  NonInteractiveResponder responder;
  // With yes and no the answer is no, and the stderr text holds both the question and the chosen
  // button's label.
  const DialogResult answer = responder.message_box({"Overwrite file?", DialogKind::warning, button_yes | button_no, 0});
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, result_no);
  EXPECT_NE(written.find("Overwrite file?"), std::string::npos);
  EXPECT_NE(written.find("No"), std::string::npos);
}

// A responder that says yes to everything.
struct AlwaysYes : DialogResponder {
  DialogResult message_box(const MessageDialog&) override { return result_yes; }
  std::optional<std::string> open_file(const FileOpenDialog&) override { return "chosen"; }
  DialogResult modal_form(const FormDialog&) override { return result_yes; }
};

TEST(DialogResponderInstall, DefaultsToTheNonInteractivePolicy) {
  AlwaysYes always_yes;
  DialogResponder* previous = install_dialog_responder(&always_yes);
  EXPECT_EQ(dialog_responder().message_box({}), result_yes);
  // Installing nullptr brings back a NonInteractiveResponder rather than leaving no responder.
  install_dialog_responder(nullptr);
  EXPECT_NE(dynamic_cast<NonInteractiveResponder*>(&dialog_responder()), nullptr);
  install_dialog_responder(previous);
}

// After a signal nobody answers: the installed responder is passed over until dialogs are
// attended again.
TEST(DialogResponderInstall, UnattendedDialogsAreAnsweredAsNobodyWould) {
  AlwaysYes always_yes;
  DialogResponder* previous = install_dialog_responder(&always_yes);
  answer_dialogs_unattended();
  EXPECT_TRUE(dialogs_unattended());
  // Capturing stderr keeps the non-interactive responder's lines out of the test output; they are
  // then discarded.
  testing::internal::CaptureStderr();
  // While unattended, AlwaysYes is passed over: yes/no gets no, a form with no answer of its own
  // gets cancel, and a file dialog gets no file.
  EXPECT_EQ(dialog_responder().message_box({"Retry?", DialogKind::warning, button_yes | button_no, 0}), result_no);
  EXPECT_EQ(dialog_responder().modal_form({"Question", "", button_ok | button_cancel, result_none}), result_cancel);
  EXPECT_EQ(dialog_responder().open_file({}), std::nullopt);
  testing::internal::GetCapturedStderr();
  attend_dialogs();
  EXPECT_FALSE(dialogs_unattended());
  // After attend_dialogs the installed AlwaysYes answers again.
  EXPECT_EQ(dialog_responder().message_box({}), result_yes);
  install_dialog_responder(previous);
}

}  // namespace
}  // namespace vx::platform
