/*
 * These tests cover how dialogs get answered. Message boxes, file-open dialogs and modal forms all
 * go through the installed dialog responder, which the fixture replaces with a ScriptedResponder
 * for each test and puts back afterwards. The script hands out its queued answers in order. Past
 * the end of its queue it gives the non-interactive answer. It logs every question with its text,
 * the answer's name and whether the answer came from the script. A modal form asks the responder
 * only when no queued input answers it first. With no responder installed, questions are written
 * to stderr and answered No or Cancel.
 */
#include "platform/scripted_dialogs.h"
#include "platform/ws/buttons.h"
#include "platform/ws/controls.h"
#include "platform/ws/form.h"
#include "platform/ws/input.h"
#include "support/test_loop_end.h"
#include "tests/platform/ws_test_support.h"

namespace vx::ws {
namespace {

using platform::DialogRecord;

// Fixture that routes every dialog to script_ for the length of one test.
class DialogsTest : public testing_support::WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    // install_dialog_responder returns the responder it replaces, so TearDown can put it back.
    previous_ = platform::install_dialog_responder(&script_);
  }
  void TearDown() override {
    // Runs in the reverse order of SetUp: the earlier responder is back before the window system
    // is torn down.
    platform::install_dialog_responder(previous_);
    WindowSystemTest::TearDown();
  }
  // Tests queue answers on it and read its log afterwards.
  platform::ScriptedResponder script_;

 private:
  platform::DialogResponder* previous_ = nullptr;
};

// A question window: a label and Yes and No buttons.
struct QuestionForm : Form {
  // The form caption and the label caption together make the text the responder logs, "Warning:
  // Use the paged address?". The two button kinds give show_modal its Yes or No result.
  QuestionForm() {
    set_caption("Warning");
    question.set_caption("Use the paged address?");
    yes.set_kind(ButtonKind::yes);
    no.set_kind(ButtonKind::no);
    no.set_bounds(100, 60, 75, 25);
  }
  Label question{this};
  Button yes{this};
  Button no{this};
};

TEST_F(DialogsTest, ScriptedMessageBoxReturnsItsAnswerAndLogsItsText) {
  // Only one answer is queued, so the second question falls through to the non-interactive answer.
  script_.answer_message(platform::result_yes);
  const platform::DialogResult answer = platform::dialog_responder().message_box(
      {"Overwrite file?", platform::DialogKind::warning, platform::button_yes | platform::button_no, 0});
  EXPECT_EQ(answer, platform::result_yes);
  const platform::DialogResult unscripted = platform::dialog_responder().message_box(
      {"Again?", platform::DialogKind::confirmation, platform::button_yes | platform::button_no, 0});
  // For a Yes/No box the fallback answer is No. The log's scripted flag tells the two answers
  // apart.
  EXPECT_EQ(unscripted, platform::result_no) << "past the script, the non-interactive answer";
  ASSERT_EQ(script_.log().size(), 2u);
  EXPECT_EQ(script_.log()[0].text, "Overwrite file?");
  EXPECT_EQ(script_.log()[0].answer, "Yes");
  EXPECT_TRUE(script_.log()[0].scripted);
  EXPECT_FALSE(script_.log()[1].scripted);
}

TEST_F(DialogsTest, ScriptedFileDialogGivesTheNameOrCancels) {
  // The answers are used in queue order, and std::nullopt stands for a cancelled dialog.
  // all_answered is only true once both have been taken.
  script_.answer_open_file("/work/fw/usbqxfs20.s19");
  script_.answer_open_file(std::nullopt);
  platform::FileOpenDialog dialog;
  dialog.title = "Choose OSBDM Firmware Version";
  dialog.filter = "Motorola S19 Object (*.s19)|*.s19";
  EXPECT_EQ(platform::dialog_responder().open_file(dialog), "/work/fw/usbqxfs20.s19");
  EXPECT_EQ(platform::dialog_responder().open_file(dialog), std::nullopt);
  EXPECT_TRUE(script_.all_answered());
  EXPECT_EQ(script_.log()[1].answer, "Cancel");
}

// A name typed without an extension gets default_extension added ("usbqxfs20" becomes
// "usbqxfs20.s19"). A name that already has an extension is returned as it is.
TEST_F(DialogsTest, ScriptedFileDialogCompletesATypedNameWithTheDefaultExtension) {
  script_.answer_open_file("/work/fw/usbqxfs20");
  script_.answer_open_file("/work/fw/usbqxfs20.hex");
  platform::FileOpenDialog dialog;
  dialog.default_extension = "s19";
  EXPECT_EQ(platform::dialog_responder().open_file(dialog), "/work/fw/usbqxfs20.s19");
  EXPECT_EQ(platform::dialog_responder().open_file(dialog), "/work/fw/usbqxfs20.hex");
  // The log records the completed name, not the typed one.
  EXPECT_EQ(script_.log()[0].answer, "/work/fw/usbqxfs20.s19");
}

TEST_F(DialogsTest, ModalFormAnsweredByInputQueuedBeforeIt) {
  QuestionForm form;
  Form owner;
  owner.show();
  // The click is queued before show_modal, so the modal loop handles it first and never reaches
  // the responder.
  input::click(form.yes, {5, 5});
  EXPECT_EQ(form.show_modal(), platform::result_yes);
  EXPECT_TRUE(script_.log().empty()) << "the user answered; nobody asked the responder";
  EXPECT_FALSE(form.visible());
  // The owner is disabled while the form is modal and enabled again once it closes.
  EXPECT_TRUE(owner.enabled()) << "the other forms take input again";
}

TEST_F(DialogsTest, ModalFormWithoutInputIsAnsweredByTheResponderThroughItsButton) {
  QuestionForm form;
  int no_clicks = 0;
  form.no.on_click = [&](Window&) { ++no_clicks; };
  // The responder's No is carried out through the form's No button, so that button's on_click runs
  // exactly once.
  script_.answer_form(platform::result_no);
  EXPECT_EQ(form.show_modal(), platform::result_no);
  EXPECT_EQ(no_clicks, 1);
  ASSERT_EQ(script_.log().size(), 1u);
  EXPECT_EQ(script_.log()[0].text, "Warning: Use the paged address?");
}

TEST_F(DialogsTest, NonInteractiveResponderNeverBlocks) {
  // With nullptr installed, questions are answered without blocking and their text goes to stderr,
  // which is captured below.
  platform::install_dialog_responder(nullptr);
  QuestionForm form;
  ::testing::internal::CaptureStderr();
  const int modal = form.show_modal();
  platform::FileOpenDialog file;
  file.title = "Specify Quorvex Firmware File";
  const std::optional<std::string> chosen = platform::dialog_responder().open_file(file);
  const std::string written = ::testing::internal::GetCapturedStderr();
  // Without a script, a Yes/No form is answered No and a file dialog is cancelled.
  EXPECT_EQ(modal, platform::result_no) << "Yes/No: No";
  EXPECT_FALSE(chosen.has_value()) << "a file dialog is cancelled";
  EXPECT_NE(written.find("Warning: Use the paged address?"), std::string::npos);
  EXPECT_NE(written.find("Specify Quorvex Firmware File"), std::string::npos);
  EXPECT_NE(written.find("[dialog answer] Cancel"), std::string::npos);
  // Puts the fixture's responder back, as SetUp left it.
  platform::install_dialog_responder(&script_);
}

TEST_F(DialogsTest, ClosingAModalFormCancelsIt) {
  QuestionForm form;
  // The form is closed as soon as it is shown. Closing a modal form gives result_cancel and never
  // asks the responder.
  form.on_show = [](Form& shown) { input::close(shown); };
  EXPECT_EQ(form.show_modal(), platform::result_cancel);
  EXPECT_TRUE(script_.log().empty());
}

TEST_F(DialogsTest, UnhandledExceptionIsShownAsAnErrorBox) {
  // The exception's message becomes an error box, answered OK through the responder.
  show_exception(std::runtime_error("Error connecting to hardware."));
  ASSERT_EQ(script_.log().size(), 1u);
  EXPECT_EQ(script_.log()[0].text, "Error connecting to hardware.");
  EXPECT_EQ(script_.log()[0].answer, "OK");
}

// The main form never closes by itself: its on_close ends the run at the gate (here the test's
// own end of the loop), or refuses.
TEST_F(DialogsTest, ClosingTheMainFormIsLeftToItsOnClose) {
  Form main;
  set_main_form(&main);
  int asked = 0;
  // First close: refused, so the form stays. Second close: the action is left as it is, yet the
  // main form stays visible and the run goes on. Third close: ends the test loop.
  main.on_close = [&](Form&, CloseAction& action) {
    if (++asked == 1) action = CloseAction::none;
    if (asked == 3) TestLoopEnd::end();
  };
  main.show();
  for (const char* close : {"refused", "let go on"}) {
    input::close(main);
    process_messages();
    EXPECT_FALSE(terminated()) << close;
    EXPECT_TRUE(main.visible()) << close;
  }
  input::close(main);
  // Returns only once the third on_close has called TestLoopEnd::end.
  run();
  EXPECT_TRUE(terminated());
  EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace vx::ws
