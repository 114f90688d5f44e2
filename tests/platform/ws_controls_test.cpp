/*
 * Tests window-system controls against the `WindowSystemTest` fixture: button kinds, memo lines,
 * main menu commands, paint clipping, a hidden main form, label colour and wrapping, and greying
 * inside a disabled panel. Posted input and paints take effect only once `process_messages` drains
 * the queue, so each test calls it before checking. The drawing tests turn on `record_drawing`,
 * then read each window's operations through `drawing_of` by handle and check fill, text and line
 * colours and rectangles.
 */
#include <algorithm>

#include "platform/ws/buttons.h"
#include "platform/ws/controls.h"
#include "platform/ws/edits.h"
#include "platform/ws/form.h"
#include "platform/ws/input.h"
#include "platform/ws/lists.h"
#include "platform/ws/menu.h"
#include "support/test_loop_end.h"
#include "tests/platform/ws_test_support.h"

namespace vx::ws {
namespace {

using ControlsTest = testing_support::WindowSystemTest;

// `set_kind` sets both caption and `modal_result`; a later `set_caption` keeps the kind, and
// switching to custom leaves the caption as it was.
TEST_F(ControlsTest, ButtonKindSetsCaptionAndModalResult) {
  Form form;
  Button cancel(&form);
  cancel.set_kind(ButtonKind::abort_button);
  EXPECT_EQ(cancel.caption(), "Abort");
  EXPECT_EQ(cancel.modal_result, platform::result_abort);
  cancel.set_kind(ButtonKind::ok);
  cancel.set_caption("Quit");
  EXPECT_EQ(cancel.kind(), ButtonKind::ok);
  EXPECT_EQ(cancel.caption(), "Quit");
  EXPECT_EQ(cancel.modal_result, platform::result_ok);
  cancel.set_kind(ButtonKind::custom);
  EXPECT_EQ(cancel.caption(), "Quit") << "a custom button keeps its caption";
}

TEST_F(ControlsTest, CloseButtonClosesItsForm) {
  Form form;
  Button close(&form);
  close.set_kind(ButtonKind::close);
  form.show();
  // Clicking a close-kind button hides its form.
  close.click();
  EXPECT_FALSE(form.visible());
}

TEST_F(ControlsTest, MemoKeepsItsLines) {
  Memo memo(nullptr);
  memo.set_lines({"VLX's Quorvex Universal is an all-in-one development interface which", "",
                  "work either with the tower cards"});
  EXPECT_EQ(memo.lines().size(), 3u);
  // `text()` joins the lines with CRLF, so the empty middle line gives two CRLFs in a row.
  EXPECT_EQ(memo.text(), "VLX's Quorvex Universal is an all-in-one development interface which\r\n\r\n"
                         "work either with the tower cards");
  // Splitting accepts both LF and CRLF as line ends.
  memo.set_text("one\ntwo\r\nthree");
  EXPECT_EQ(memo.lines(), (std::vector<std::string>{"one", "two", "three"}));
  memo.set_lines({});
  EXPECT_TRUE(memo.lines().empty());
}

TEST_F(ControlsTest, MainMenuItemsRunWhenChosenAndEnabled) {
  Form form;
  MainMenu menu;
  form.menu = &menu;
  int opened = 0;
  MenuItem& open = menu.add("&Open Logfile", [&](MenuItem&) { ++opened; });
  MenuItem& close = menu.add("&Close Logfile");
  close.visible = false;
  // `find` returns an item even when that item is hidden.
  EXPECT_EQ(menu.find("&Close Logfile"), &close);
  // Choosing posts a message, so the handler runs only once `process_messages` drains the queue; a
  // disabled item runs nothing.
  input::choose_menu_item(open);
  process_messages();
  EXPECT_EQ(opened, 1);
  open.enabled = false;
  input::choose_menu_item(open);
  process_messages();
  EXPECT_EQ(opened, 1);
}

TEST_F(ControlsTest, PaintClipsToTheInvalidPart) {
  struct Clipped : Window {
    void paint(Canvas& canvas) override { clips.push_back(canvas.clip_box()); }
    std::vector<Rect> clips;
  } window;
  window.set_bounds(0, 0, 100, 100);
  // Draining the queue gives the first paint, which covers the whole client area {0, 0, 100, 100}.
  process_messages();
  window.invalidate({10, 10, 20, 20});
  window.invalidate({30, 5, 40, 15});
  // The two invalid rectangles merge into their bounding box: left 10, top 5, right 40, bottom 20.
  window.update();
  EXPECT_EQ(window.clips, (std::vector<Rect>{{0, 0, 100, 100}, {10, 5, 40, 20}}));
}

TEST_F(ControlsTest, MainFormCanBeKeptHidden) {
  Form main;
  set_main_form(&main);
  set_show_main_form(false);
  // If the form were ever shown, ending the loop here keeps `run` from blocking.
  main.on_show = [](Form&) { TestLoopEnd::end(); };
  post_message(main.handle(), msg::user);
  bool seen = false;
  // The hook sees the posted user message and ends the loop, so `run` returns with the main form
  // never shown.
  set_message_hook([&](Message& m) {
    seen = m.id == msg::user;
    TestLoopEnd::end();
    return true;
  });
  run();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(main.visible());
}

TEST_F(ControlsTest, LabelTakesItsParentsColourAndWrapsToItsWidth) {
  record_drawing(true);
  Form form;
  GroupBox box(&form, "Last result of VLX Programmer ...");
  box.set_color(color::maroon);
  Label label(&box, "Error 2 occured.");
  Label wrapped(&form, "Interface hardware detected with old firmware. Updating...");
  wrapped.set_word_wrap(true);
  // Zero height with word wrap lets the label grow to fit its lines while its width stays 120.
  wrapped.set_bounds(0, 120, 120, 0);
  form.show();
  process_messages();
  // The label takes the colour of its group box and fills its background with it.
  EXPECT_EQ(label.color(), color::maroon);
  const std::vector<DrawOp> ops = drawing_of(label.handle());
  EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const DrawOp& op) {
    return op.kind == DrawKind::fill && op.color == color::maroon;
  }));
  EXPECT_GT(wrapped.height(), font_metrics(wrapped.font()).height) << "several lines";
  EXPECT_EQ(wrapped.width(), 120);
  for (const DrawOp& op : drawing_of(wrapped.handle())) {
    if (op.kind == DrawKind::text) {
      // Every text operation of the wrapped label stays within its 120-pixel width.
      EXPECT_LE(op.rect.right, 120);
    }
  }
}

// A combo box and a memo in a disabled panel are greyed as the labels beside them are: grey text
// and arrow on the face colour, where enabled they are black on white.
TEST_F(ControlsTest, AComboBoxAndAMemoInADisabledPanelAreGreyed) {
  Form form;
  Panel panel(&form);
  panel.set_bounds(0, 0, 300, 200);
  ComboBox box(&panel);
  box.set_bounds(8, 8, 200, 21);
  box.set_items({"Quorvex Universal"});
  box.set_item_index(0);
  Memo memo(&panel);
  memo.set_bounds(8, 40, 200, 80);
  memo.set_lines({"A line"});
  form.show();
  process_messages();
  // Disabled first, then enabled, with a fresh log and a full repaint each pass.
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    panel.set_enabled(enabled);
    reset_drawing_log();
    record_drawing(true);
    panel.invalidate_tree();
    process_messages();
    for (Window* control : {static_cast<Window*>(&box), static_cast<Window*>(&memo)}) {
      const std::vector<DrawOp> ops = drawing_of(control->handle());
      const auto text =
          std::find_if(ops.begin(), ops.end(), [](const DrawOp& op) { return op.kind == DrawKind::text; });
      ASSERT_NE(text, ops.end());
      EXPECT_EQ(text->color, enabled ? control->font().color : color::gray_text);
      // Only a face-colour fill over the whole client rect that comes before the first text counts
      // as the disabled background.
      const bool face_behind = std::any_of(ops.begin(), text, [&](const DrawOp& op) {
        return op.kind == DrawKind::fill && op.color == color::button_face && op.rect == control->client_rect();
      });
      EXPECT_EQ(face_behind, !enabled);
    }
    const std::vector<DrawOp> ops = drawing_of(box.handle());
    // The drop-down arrow's line colour follows the enabled state just as the text does.
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const DrawOp& op) {
      return op.kind == DrawKind::line && op.pen.color == (enabled ? color::button_text : color::gray_text);
    })) << "the arrow";
  }
}

}  // namespace
}  // namespace vx::ws
