/*
 * Layout and painting tests for TOvcVirtualListBox on the ListBoxTest fixture, which builds the
 * box on a form and records the draw operations made during a callback. Each test sets up a box,
 * either bare or through make_box, changes one layout input (font, scale, size, header, 3-D look,
 * tab stops or colours), then checks the row height, rows per page, top index or the recorded
 * operations. The worked numbers rest on the make_box box, whose 75-pixel client area holds seven
 * 10-pixel rows and leaves a 5-pixel strip below them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "controls/virtual_list_box.h"
#include "list_box_fixture.h"
#include "platform/ws/font.h"
#include "support/typing_field.h"

namespace vx::controls {
namespace {

using ListBoxLayout = testing_support::ListBoxTest;

// Built directly rather than through make_box, so these are the values a new box starts with; its
// item count starts at the largest 32-bit value.
TEST_F(ListBoxLayout, ANewBoxHasItsDefaults) {
  box = std::make_unique<TOvcVirtualListBox>(form.get());
  EXPECT_TRUE(box->AutoRowHeight());
  EXPECT_EQ(box->Columns(), 255);
  EXPECT_EQ(box->Header(), "");
  EXPECT_EQ(box->HeaderColor().TextColor(), ws::color::button_text);
  EXPECT_EQ(box->HeaderColor().BackColor(), ws::color::button_face);
  EXPECT_TRUE(box->IntegralHeight());
  EXPECT_FALSE(box->MultiSelect());
  EXPECT_EQ(box->NumItems(), std::numeric_limits<std::int32_t>::max());
  EXPECT_FALSE(box->OwnerDraw);
  EXPECT_EQ(box->ProtectColor().TextColor(), ws::color::white);
  EXPECT_EQ(box->ProtectColor().BackColor(), ws::color::red);
  EXPECT_EQ(box->RowHeight(), 17);
  EXPECT_EQ(box->ScrollBars(), TScrollStyle::ssVertical);
  EXPECT_EQ(box->SelectColor().TextColor(), ws::color::highlight_text);
  EXPECT_EQ(box->SelectColor().BackColor(), ws::color::highlight);
  EXPECT_FALSE(box->ShowHeader());
  EXPECT_TRUE(box->SmoothScroll);
  EXPECT_FALSE(box->UseTabStops());
  EXPECT_EQ(box->WheelDelta, 3);
  EXPECT_EQ(box->ItemIndex(), -1);
  EXPECT_EQ(box->TopIndex(), 0);
  EXPECT_EQ(box->HOffset(), 0);
  EXPECT_EQ(box->width(), 100);
  EXPECT_EQ(box->height(), 150);
  EXPECT_EQ(box->color(), ws::color::window);
  EXPECT_TRUE(box->tab_stop());
}

TEST_F(ListBoxLayout, TheRowHeightFollowsTheFontUntilSetInCode) {
  box = std::make_unique<TOvcVirtualListBox>(form.get());
  // Stored while loading: the font still decides.
  box->SetRowHeight(16);
  EXPECT_EQ(box->RowHeight(), 16);
  EXPECT_TRUE(box->AutoRowHeight());
  box->set_font(ws::Font{"Courier New", 20, false});
  // Loaded measures the font's "Wy" text and makes that the row height, so the 16 stored while
  // loading is dropped.
  box->Loaded();
  const int font_height = ws::text_extent(box->font(), "Wy").height;
  // A font that happened to measure 16 would let the next check pass without the font deciding
  // anything.
  ASSERT_NE(font_height, 16);
  EXPECT_EQ(box->RowHeight(), font_height);
  // Rows per page is the client height divided by the row height, with the remainder dropped.
  EXPECT_EQ(box->RowsPerPage(), box->ClientHeight() / font_height);

  // With the automatic height on, every font change measures the text again.
  box->set_font(ws::Font{"Courier New", 30, false});
  EXPECT_EQ(box->RowHeight(), ws::text_extent(box->font(), "Wy").height);

  // Set in code, it holds until the automatic height is switched back on.
  box->SetRowHeight(12);
  EXPECT_FALSE(box->AutoRowHeight());
  box->set_font(ws::Font{"Courier New", 20, false});
  EXPECT_EQ(box->RowHeight(), 12);
  // Switching the automatic height back on measures the current 20-point font, giving the height
  // seen after Loaded.
  box->SetAutoRowHeight(true);
  EXPECT_EQ(box->RowHeight(), font_height);
}

TEST_F(ListBoxLayout, AScaledFormScalesTheRowsAndTheLayoutFollows) {
  make_box();
  // Setting the height after loading turns AutoRowHeight off, so ChangeScale scales the stored
  // height instead of measuring a font; 75 / 16 gives 4 rows to begin with.
  box->SetRowHeight(16);
  ASSERT_FALSE(box->AutoRowHeight());
  ASSERT_EQ(box->RowsPerPage(), 4);
  // ChangeScale(3, 2) multiplies by 3/2, so 16 becomes 24, and the box repaints its visible rows
  // at the new positions.
  const std::vector<ws::DrawOp> ops = drawn_during([this] { box->ChangeScale(3, 2); });
  EXPECT_EQ(box->RowHeight(), 24);
  EXPECT_EQ(box->RowsPerPage(), 3) << "75 pixels hold three rows of 24";
  std::vector<int> rows;
  for (const ws::DrawOp& op : of_kind(ops, ws::DrawKind::text)) rows.push_back(op.from.y);
  EXPECT_EQ(rows, (std::vector<int>{0, 24, 48})) << "repainted in the new rows";
  EXPECT_EQ(texts(ops), (std::vector<std::string>{"item 0", "item 1", "item 2"}));

  box->ChangeScale(2, 2);
  EXPECT_EQ(box->RowHeight(), 24) << "no scale change";
  box->ChangeScale(5, 7);
  EXPECT_EQ(box->RowHeight(), 17) << "24 x 5 / 7 = 17.14 rounds to the nearest";
  box->ChangeScale(7, 10);
  EXPECT_EQ(box->RowHeight(), 12) << "17 x 7 / 10 = 11.9 rounds up";
  // 75 / 12 gives 6 whole rows.
  EXPECT_EQ(box->RowsPerPage(), 6);
}

TEST_F(ListBoxLayout, SmoothScrollingMovesInAboutFourSteps) {
  struct Case {
    bool smooth;
    std::int32_t from;
    int code;
    int position;
    std::vector<int> steps;
  };
  // Each case gives smooth scrolling on or off, the start top, the scroll code, the thumb position
  // and the expected pixel distances of the recorded scroll operations. Smoothly, a 10-pixel line
  // moves in five 2-pixel steps and a page of six rows (60 pixels) in four 15-pixel steps; without
  // smoothing, and for any thumb drag, the move is a single step, and a drag past a page moves the
  // whole 70-pixel row area once.
  for (const Case& c : {Case{true, 0, ws::scroll_code::line_down, 0, {-2, -2, -2, -2, -2}},
                        Case{true, 5, ws::scroll_code::line_up, 0, {2, 2, 2, 2, 2}},
                        Case{true, 0, ws::scroll_code::page_down, 0, {-15, -15, -15, -15}},
                        Case{false, 0, ws::scroll_code::line_down, 0, {-10}},
                        Case{true, 0, ws::scroll_code::thumb_track, 3, {-30}},
                        Case{true, 0, ws::scroll_code::thumb_track, 500, {-70}}}) {
    // Each case starts from a fresh box of 2000 items.
    make_box(2000);
    box->SmoothScroll = c.smooth;
    box->SetTopIndex(c.from);
    const std::vector<ws::DrawOp> ops = drawn_during([&] { vscroll(c.code, c.position); });
    std::vector<int> steps;
    for (const ws::DrawOp& op : of_kind(ops, ws::DrawKind::scroll)) {
      // Only the 70 pixels of whole rows are scrolled, so the 5-pixel strip below them lies
      // outside the moved rectangle.
      EXPECT_EQ(op.rect, (ws::Rect{0, 0, box->client_rect().right, 70}));
      steps.push_back(op.distance.y);
    }
    EXPECT_EQ(steps, c.steps) << c.smooth << " code " << c.code << " position " << c.position;
  }
}

// Taller, the last page stays full; shorter, a list that showed its last item still shows it at
// the bottom (one that showed other items keeps its top).
TEST_F(ListBoxLayout, AResizeKeepsTheLastPageFull) {
  struct Case {
    std::int32_t count;
    std::int32_t top;
    int client;
    std::int32_t rows;
    std::int32_t new_top;
  };
  // Each case gives the count, the top before, the wanted client height and the expected rows per
  // page and top. 105 pixels hold 10 rows, so top 1993 moves to 1990 to fill the last page. 35
  // pixels hold 3 rows: top 1993 showed item 1999 and moves to 1997 to keep it at the bottom,
  // while top 1992 showed only up to 1998 and stays. A 5-pixel client still keeps one row. A
  // five-item list that fit whole counts as showing its last item, so three rows move its top to
  // 2.
  for (const Case& c : {Case{2000, 1993, 105, 10, 1990}, Case{2000, 100, 105, 10, 100}, Case{2000, 1993, 35, 3, 1997},
                        Case{2000, 1992, 35, 3, 1992}, Case{2000, 1000, 35, 3, 1000}, Case{2000, 1993, 5, 1, 1999},
                        Case{5, 0, 35, 3, 2}, Case{5, 0, 200, 20, 0}, Case{1, 0, 5, 1, 0}}) {
    make_box(c.count);
    box->SetTopIndex(c.top);
    // The outer height changes by the difference between the wanted and the current client height,
    // so whatever the border takes is kept and the client comes out exactly c.client high.
    box->set_bounds(box->left(), box->top(), box->width(), box->height() + c.client - box->ClientHeight());
    // Pending messages are processed so the checks read the layout after the resize.
    ws::process_messages();
    EXPECT_EQ(box->RowsPerPage(), c.rows) << c.count << " " << c.client;
    EXPECT_EQ(box->TopIndex(), c.new_top) << c.count << " " << c.client;
  }
}

TEST_F(ListBoxLayout, TheHeaderRowIsDrawnAboveTheItems) {
  make_box(2000, [](TOvcVirtualListBox& b) {
    b.SetShowHeader(true);
    b.SetHeader("Name");
  });
  // The header takes one row, leaving 65 pixels for six item rows.
  EXPECT_EQ(box->RowsPerPage(), 6);
  const std::vector<ws::DrawOp> ops = full_repaint();
  const std::vector<ws::DrawOp> fills = of_kind(ops, ws::DrawKind::fill);
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.front().rect, (ws::Rect{0, 0, box->width(), 9}));
  EXPECT_EQ(fills.front().color, ws::color::button_face);
  const std::vector<ws::DrawOp> text_ops = of_kind(ops, ws::DrawKind::text);
  // Seven texts, the header and six items; the header strip is 9 pixels high with a black line at
  // y 9, so item 0 starts at y 10.
  ASSERT_EQ(text_ops.size(), 7U);
  EXPECT_EQ(text_ops[0].text, "Name");
  EXPECT_EQ(text_ops[0].from, (ws::Point{2, 0}));
  EXPECT_EQ(text_ops[0].color, ws::color::button_text);
  EXPECT_EQ(text_ops[1].text, "item 0");
  EXPECT_EQ(text_ops[1].from, (ws::Point{2, 10}));
  const std::vector<ws::DrawOp> lines = of_kind(ops, ws::DrawKind::line);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().from, (ws::Point{0, 9}));
  EXPECT_EQ(lines.front().to, (ws::Point{box->width(), 9}));
  EXPECT_EQ(lines.front().pen.color, ws::color::black);

  // A different text repaints; the same does not.
  EXPECT_TRUE(drawn_during([this] { box->SetHeader("Name"); }).empty());
  // Only the new text differs, and it is drawn first.
  EXPECT_EQ(texts(drawn_during([this] { box->SetHeader("Size"); })).front(), "Size");
}

// The header's highlight runs up its left edge and along its top.
TEST_F(ListBoxLayout, TheHeaderHighlightIsDrawnOnlyWithTheThreeDLook) {
  // Runs once with the 3-D look and once without, on a fresh box each time.
  for (const bool look : {true, false}) {
    make_box(2000, [](TOvcVirtualListBox& b) { b.SetShowHeader(true); });
    form->set_ctl3d(look);
    std::vector<ws::DrawOp> highlight;
    for (const ws::DrawOp& op : of_kind(full_repaint(), ws::DrawKind::line)) {
      // The border lies outside the client area and the scroll bar right of it.
      const bool in_header = std::min({op.from.x, op.from.y, op.to.x, op.to.y}) >= 0 &&
                             op.from.x < box->client_rect().right && std::max(op.from.y, op.to.y) < box->RowHeight();
      // A line counts as part of the header when none of its ends is negative, it starts left of
      // the client's right edge and it stays above the first item row.
      if (in_header && op.pen.color == ws::color::button_highlight) highlight.push_back(op);
    }
    if (!look) {
      EXPECT_TRUE(highlight.empty());
      continue;
    }
    // Two highlight lines: one up the left edge from y 8 to y 0, and one that ends at the top
    // right corner.
    ASSERT_EQ(highlight.size(), 2U);
    EXPECT_EQ(highlight[0].from, (ws::Point{0, 8}));
    EXPECT_EQ(highlight[0].to, (ws::Point{0, 0}));
    EXPECT_EQ(highlight[1].to, (ws::Point{box->width(), 0}));
  }
}

// A change of the 3-D look makes the window of a box with a single border
// again: a plain border, the layout of the larger client area, the focus
// rectangle back on item 0.
TEST_F(ListBoxLayout, TheThreeDLookRemakesTheWindowOfABoxWithASingleBorder) {
  struct Case {
    ws::BorderStyle border;
    bool remade;
  };
  // With a single border the 3-D change remakes the window; with no border nothing is remade.
  for (const Case c : {Case{ws::BorderStyle::single, true}, Case{ws::BorderStyle::none, false}}) {
    make_box(2000, [&c](TOvcVirtualListBox& b) { b.set_border_style(c.border); });
    box->SetItemIndex(3);
    ASSERT_EQ(box->FocusIndex(), 3);
    const int client_height_3d = box->ClientHeight();
    box->set_ctl3d(false);
    // The remade window puts the focus back on item 0, while the current item stays 3.
    EXPECT_EQ(box->FocusIndex(), c.remade ? 0 : 3);
    EXPECT_EQ(box->ItemIndex(), 3);
    // The plain border takes 2 pixels less than the 3-D one, so the client area grows by 2.
    EXPECT_EQ(box->ClientHeight(), client_height_3d + (c.remade ? 2 : 0));
  }
  // While the box is loading its window is not made yet.
  box = std::make_unique<TOvcVirtualListBox>(form.get());
  // A setting made before Loaded survives loading.
  box->set_ctl3d(false);
  box->Loaded();
  EXPECT_FALSE(box->ctl3d());
}

TEST_F(ListBoxLayout, TheFocusRectangleFollowsTheFocus) {
  make_box(2000);
  box->SetItemIndex(3);
  test::TypingField field(form.get());
  field.set_bounds(250, 10, 80, 20);
  // The box has no focus yet, so a full repaint draws no focus rectangle; the field gives the
  // focus somewhere to go later.
  EXPECT_TRUE(of_kind(full_repaint(), ws::DrawKind::focus_rect).empty());

  std::vector<ws::DrawOp> ops = drawn_during([this] { box->set_focus(); });
  // Gaining the focus repaints only the current row, so item 3 is fetched once and its rectangle
  // covers row 3, from y 30 to y 40.
  EXPECT_EQ(fetched, std::vector<std::int32_t>{3});
  std::vector<ws::DrawOp> frames = of_kind(ops, ws::DrawKind::focus_rect);
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames.front().rect, (ws::Rect{0, 30, box->client_rect().right, 40}));

  // With no current item the rectangle is on item 0.
  frames = of_kind(drawn_during([this] { box->SetItemIndex(-1); }), ws::DrawKind::focus_rect);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().rect, (ws::Rect{0, 0, box->client_rect().right, 10}));

  ops = drawn_during([&] { field.set_focus(); });
  // Losing the focus redraws row 0, where the rectangle was, and this time draws no rectangle.
  EXPECT_EQ(fetched, std::vector<std::int32_t>{0});
  EXPECT_TRUE(of_kind(ops, ws::DrawKind::focus_rect).empty());
}

TEST_F(ListBoxLayout, TabbedRowsStopAtTheDialogUnitPositions) {
  make_box(1, [](TOvcVirtualListBox& b) { b.SetUseTabStops(true); });
  box->OnGetItem = [](TOvcCustomVirtualListBox&, std::int32_t, std::string& text) { text = "a\tb"; };
  // A dialog unit here is the average width of the 52 letters divided by 4, with integer division
  // at each step.
  const int dialog_unit = ws::text_extent(box->font(), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ").width /
                          52 / 4;
  ASSERT_GT(dialog_unit, 0);
  const std::int32_t stop = 16;
  // One stop at 16 dialog units; the answer 1 means it was accepted.
  ASSERT_EQ(send(ws::lb::set_tab_stops, 1, reinterpret_cast<ws::LParam>(&stop)), 1);
  const std::vector<ws::DrawOp> text_ops = of_kind(full_repaint(), ws::DrawKind::text);
  ASSERT_EQ(text_ops.size(), 2U);
  EXPECT_EQ(text_ops[0].from, (ws::Point{2, 0}));
  EXPECT_EQ(text_ops[1].text, "b");
  // "b" starts at the 2-pixel text margin plus 16 dialog units.
  EXPECT_EQ(text_ops[1].from, (ws::Point{2 + 16 * dialog_unit, 0}));

  // A stop too far for the pixel range is taken without overflowing.
  const std::int32_t far = std::numeric_limits<std::int32_t>::max();
  // The largest 32-bit stop is still accepted, and the row is still drawn as two texts.
  EXPECT_EQ(send(ws::lb::set_tab_stops, 1, reinterpret_cast<ws::LParam>(&far)), 1);
  EXPECT_EQ(texts(full_repaint()).size(), 2U);
}

TEST_F(ListBoxLayout, ChangedColoursRepaintTheBox) {
  make_box(2000);
  box->SetItemIndex(1);
  // Changing the select back colour through the colour object repaints all seven rows; fills[1]
  // belongs to item 1, the selected row, now in lime.
  const std::vector<ws::DrawOp> ops = drawn_during([this] { box->SelectColor().SetBackColor(ws::color::lime); });
  EXPECT_EQ(texts(ops).size(), 7U);
  const std::vector<ws::DrawOp> fills = client_fills(ops);
  ASSERT_GE(fills.size(), 2U);
  EXPECT_EQ(fills[1].color, ws::color::lime);
}

TEST_F(ListBoxLayout, ABoxAlignedToASideHasNoIntegralHeight) {
  make_box(2000);
  box->SetIntegralHeight(false);
  box->SetIntegralHeight(true);
  EXPECT_TRUE(box->IntegralHeight());
  box->set_align(ws::Align::client);
  // Client alignment clears the integral height, and setting it again is refused while the box
  // stays aligned.
  EXPECT_FALSE(box->IntegralHeight());
  box->SetIntegralHeight(true);
  EXPECT_FALSE(box->IntegralHeight());
}

}  // namespace
}  // namespace vx::controls
