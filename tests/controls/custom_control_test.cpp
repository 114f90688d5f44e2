/*
 * Tests behaviour that TOvcCustomControl adds to a window: focus notifications delayed until the
 * focus has moved, mouse wheel events, and the attached label. The fixture puts two tab-stop
 * controls on a shown form and records each AfterEnter and AfterExit, noting whether the control
 * is focused when its handler runs. The label tests check how a label placed above the control
 * follows its moves, visibility and offsets. They also check that control and label forget each
 * other whichever is destroyed first, whether the control made the label or the label assigned
 * itself.
 */
#include "controls/custom_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/exceptions.h"
#include "platform/ws/application.h"
#include "platform/ws/form.h"
#include "platform/ws/input.h"
#include "platform/ws_test_support.h"

namespace vx::controls {
namespace {

// Adds only a name and a tab stop, so these controls can take focus.
class TabStopControl : public TOvcCustomControl {
 public:
  TabStopControl(ws::Window* parent, std::string name) : TOvcCustomControl(parent) {
    Name = std::move(name);
    set_tab_stop(true);
  }
};

class CustomControl : public ws::testing_support::WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    form = std::make_unique<ws::Form>();
    form->set_bounds(0, 0, 400, 300);
    form->show();
    first = make_control("Field1", 40, 60);
    second = make_control("Field2", 40, 120);
  }
  // The controls are destroyed before the form that parents them.
  void TearDown() override {
    first.reset();
    second.reset();
    form.reset();
    WindowSystemTest::TearDown();
  }

  std::unique_ptr<TabStopControl> make_control(const std::string& name, int left, int top) {
    auto control = std::make_unique<TabStopControl>(form.get(), name);
    control->set_bounds(left, top, 100, 20);
    control->Loaded();
    // Recording whether the sender holds focus when its handler runs shows whether the event came
    // after the focus moved on.
    control->AfterEnter = [this](TOvcCustomControl& sender) {
      events.push_back("enter " + sender.Name + (sender.focused() ? " focused" : ""));
    };
    control->AfterExit = [this](TOvcCustomControl& sender) { events.push_back("exit " + sender.Name); };
    return control;
  }

  std::unique_ptr<ws::Form> form;
  std::unique_ptr<TabStopControl> first;
  std::unique_ptr<TabStopControl> second;
  std::vector<std::string> events;
};

TEST_F(CustomControl, FocusEventsRunOnceTheFocusHasMoved) {
  first->set_focus();
  second->set_focus();
  EXPECT_TRUE(events.empty());
  ws::process_messages();
  // The handlers run from the message queue. By then Field2 has the focus, so Field1's enter reads
  // unfocused and Field2's reads focused.
  EXPECT_EQ(events, (std::vector<std::string>{"enter Field1", "exit Field1", "enter Field2 focused"}));

  // A control gone before its notification: nothing happens.
  events.clear();
  first->set_focus();
  second.reset();
  ws::process_messages();
  // Field1's enter still runs and sees the focus it now holds.
  EXPECT_EQ(events, std::vector<std::string>{"enter Field1 focused"});
}

TEST_F(CustomControl, TheWheelReachesTheFocusedControlWithItsSignedDelta) {
  std::vector<int> deltas;
  first->OnMouseWheel = [&](TOvcCustomControl& sender, ws::ShiftState, std::int16_t delta, std::uint16_t x,
                            std::uint16_t y) {
    EXPECT_EQ(&sender, first.get());
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 65);
    deltas.push_back(delta);
  };
  first->set_focus();
  // The wheel goes to the focused control, and the point is passed to the handler as given.
  ws::input::wheel(-120, {70, 65});
  ws::input::wheel(240, {70, 65});
  ws::process_messages();
  // Each wheel event arrives separately and in order, with its sign kept.
  EXPECT_EQ(deltas, (std::vector<int>{-120, 240}));
}

TEST_F(CustomControl, AVisibleLabelSitsAboveTheControlAndFollowsIt) {
  // No label exists until LabelInfo is made visible; asking for one before that throws.
  EXPECT_THROW(first->AttachedLabel(), EOvcException);
  first->LabelInfo.SetVisible(true);
  TOvcAttachedLabel& label = first->AttachedLabel();
  EXPECT_EQ(label.Name, "Field1Label1");
  EXPECT_EQ(label.caption(), "Field1Label1");
  EXPECT_EQ(label.Control(), first.get());
  EXPECT_EQ(label.parent(), form.get());
  EXPECT_EQ(label.left(), 40);
  // With zero offsets the label's left edge matches the control's and its bottom touches the
  // control's top: top is 60 minus the label height.
  EXPECT_EQ(label.top(), 60 - label.height());

  first->LabelInfo.SetOffsetX(5);
  first->LabelInfo.SetOffsetY(-2);
  // Offsets move the label at once: left is 40 + 5 = 45, and top is 60 - 2 minus the height.
  EXPECT_EQ(label.left(), 45);
  EXPECT_EQ(label.top(), 58 - label.height());

  first->set_bounds(100, 200, 100, 20);
  // A control move reaches the label through a message, hence process_messages: left is 100 + 5,
  // and top is 200 - 2 minus the height.
  ws::process_messages();
  EXPECT_EQ(label.left(), 105);
  EXPECT_EQ(label.top(), 198 - label.height());

  // Moved on its own, the label gives the control new offsets.
  label.set_bounds(90, 150, label.width(), label.height());
  ws::process_messages();
  // Offsets are recomputed from the label's new position: 90 - 100 = -10 across, and down it is
  // the label's bottom, 150 + height, less the control's top of 200.
  EXPECT_EQ(first->LabelInfo.OffsetX(), -10);
  EXPECT_EQ(first->LabelInfo.OffsetY(), 150 + label.height() - 200);

  first->hide();
  EXPECT_FALSE(label.visible());
  first->show();
  EXPECT_TRUE(label.visible());

  first->LabelInfo.SetVisible(false);
  EXPECT_THROW(first->AttachedLabel(), EOvcException);
  ws::process_messages();
}

TEST_F(CustomControl, AControlUsesTheLabelThatAssignedItselfToIt) {
  first->LabelInfo.SetVisible(true);
  ws::process_messages();
  // Constructing a label with the control assigns it, and the control then uses it instead of its
  // own label.
  auto other = std::make_unique<TOvcAttachedLabel>(form.get(), *first);
  EXPECT_EQ(&first->AttachedLabel(), other.get());
  first->set_bounds(100, 200, 100, 20);
  ws::process_messages();
  // The new label follows with no offsets: left 100, bottom at 200.
  EXPECT_EQ(other->left(), 100);
  EXPECT_EQ(other->top(), 200 - other->height());

  other.reset();
  // Destroying the assigned label turns LabelInfo off and leaves the control with no label.
  EXPECT_FALSE(first->LabelInfo.Visible());
  EXPECT_THROW(first->AttachedLabel(), EOvcException);
  // Moving the control afterwards must not reach the destroyed label.
  first->set_bounds(10, 20, 100, 20);
  ws::process_messages();

  // Shown again, the control makes a label of its own.
  first->LabelInfo.SetVisible(true);
  EXPECT_EQ(first->AttachedLabel().Control(), first.get());
}

TEST_F(CustomControl, TheLabelTheControlMadeCanBeFreedBySomeoneElse) {
  first->LabelInfo.SetVisible(true);
  // The control made this label, yet deleting it from outside makes the control drop it, so
  // destroying the control next frees nothing twice.
  delete &first->AttachedLabel();
  EXPECT_FALSE(first->LabelInfo.Visible());
  EXPECT_THROW(first->AttachedLabel(), EOvcException);
  first.reset();
}

// Whichever label goes first, the control forgets it: none is freed twice.
TEST_F(CustomControl, ALabelTheControlNoLongerUsesCanBeFreedBySomeoneElse) {
  for (const bool other_goes_first : {false, true}) {
    auto control = make_control("Field3", 40, 180);
    control->LabelInfo.SetVisible(true);
    TOvcAttachedLabel* own = &control->AttachedLabel();
    auto other = std::make_unique<TOvcAttachedLabel>(form.get(), *control);
    if (other_goes_first) {
      other.reset();
      // Destroying the label in use turns LabelInfo off.
      EXPECT_FALSE(control->LabelInfo.Visible());
    }
    delete own;
    if (!other_goes_first) {
      // When its own label goes first, the control keeps using the label that assigned itself
      // last, and still moves it.
      EXPECT_EQ(&control->AttachedLabel(), other.get()) << "the label that assigned itself last stays in use";
      control->set_bounds(100, 200, 100, 20);
      ws::process_messages();
      EXPECT_EQ(other->top(), 200 - other->height());
    }
    control.reset();
    other.reset();
  }
}

TEST_F(CustomControl, ALabelMadeWhileLoadingWaitsForTheForm) {
  TabStopControl control(form.get(), "Field3");
  control.LabelInfo.SetVisible(true);
  // Before Loaded the control makes no label even though LabelInfo is visible; Loaded makes it.
  EXPECT_THROW(control.AttachedLabel(), EOvcException);
  control.Loaded();
  EXPECT_EQ(control.AttachedLabel().Name, "Field3Label1");
}

}  // namespace
}  // namespace vx::controls
