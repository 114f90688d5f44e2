/*
 * Behaviour tests for TOvcVirtualListBox on the ListBoxTest fixture. They cover how counts up to
 * the largest 32-bit value map onto a 16-bit scroll bar, the clamping of the top and current item,
 * which items are fetched and painted, the batching of drawing between BeginUpdate and EndUpdate,
 * the answers to list box messages, and arithmetic at the largest index. The fixture records the
 * indices the box fetched in fetched and the reported top changes in tops. make_box gives a box
 * whose 75-pixel client holds seven 10-pixel rows, so the last full page of 2000 items starts at
 * 1993.
 */
#include "controls/virtual_list_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "controls/exceptions.h"
#include "list_box_fixture.h"
#include "platform/ws/input.h"

namespace vx::controls {
namespace {

// The largest item count; a negative count is stored as this value.
constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();

using VirtualListBox = testing_support::ListBoxTest;

TEST_F(VirtualListBox, TheScrollScaleKeepsPositionsWithin16BitsAndTheThumbFindsTheTop) {
  struct Case {
    std::int32_t count;
    std::int32_t stored_count;
    int range;
    int page;
    int thumb;
    std::int32_t top;
  };
  // Divisors: 2000 -> 1, 40000 -> 2, 100000 -> 6, 1000000 -> 60, 2147483647 -> 131070. The page is
  // given in the divided units, and the thumb's last reachable position shows the last page.
  for (const Case& c : {Case{2000, 2000, 2000, 7, 50, 50}, Case{2000, 2000, 2000, 7, 2000, 1993},
                        Case{2000, 2000, 2000, 7, 1993, 1993}, Case{40000, 40000, 20000, 3, 100, 200},
                        Case{40000, 40000, 20000, 3, 19997, 39993}, Case{100000, 100000, 16666, 1, 100, 600},
                        Case{100000, 100000, 16666, 1, 16666, 99993}, Case{100000, 100000, 16666, 1, 16665, 99993},
                        Case{1000000, 1000000, 16666, 1, 16664, 999840},
                        Case{1000000, 1000000, 16666, 1, 16665, 999993},
                        Case{-5, largest, 16384, 1, 100, 13107000}, Case{-5, largest, 16384, 1, 16383, largest - 7},
                        Case{-5, largest, 16384, 1, 16384, largest - 7}, Case{-5, largest, 16384, 1, 0, 0}}) {
    // Each case gives the count passed, the count stored, the scroll range, and the page and thumb
    // in divided units, then the expected top. For 40000 the divisor 2 gives range 20000 and page
    // 7 / 2 = 3, so thumb 100 sets top 200. Thumb positions are multiplied back and clamped to the
    // last full page, so 19997 x 2 = 39994 becomes 39993. The last reachable thumb position, range
    // minus page, also lands on the last page: 16665 on 100000 gives 99993, not 99990.
    make_box(2000);
    // Moving the top first means each case changes the count and then sets the top from the thumb,
    // starting away from 0.
    box->SetTopIndex(10);
    box->SetNumItems(c.count);
    EXPECT_EQ(box->NumItems(), c.stored_count) << c.count;
    const ws::ScrollInfo bar = box->scroll_info(ws::ScrollBarKind::vertical);
    EXPECT_EQ(bar.max, c.range - 1) << c.count;
    EXPECT_EQ(bar.page, c.page) << c.count;
    vscroll(ws::scroll_code::thumb_track, c.thumb);
    EXPECT_EQ(box->TopIndex(), c.top) << c.count << " thumb " << c.thumb;
  }
}

TEST_F(VirtualListBox, ScrollCodesMoveTheTopByLinesAndPagesWithinTheList) {
  make_box(2000);
  struct Case {
    std::int32_t from;
    int code;
    std::int32_t top;
  };
  // Line codes move the top by one and page codes by six (seven rows less one), clamped to 0 and
  // to 1993; top, bottom and end_scroll leave it at 20.
  for (const Case& c : {Case{0, ws::scroll_code::line_down, 1}, Case{5, ws::scroll_code::line_up, 4},
                        Case{0, ws::scroll_code::line_up, 0}, Case{0, ws::scroll_code::page_down, 6},
                        Case{10, ws::scroll_code::page_up, 4}, Case{3, ws::scroll_code::page_up, 0},
                        Case{1990, ws::scroll_code::page_down, 1993}, Case{1993, ws::scroll_code::line_down, 1993},
                        Case{20, ws::scroll_code::top, 20}, Case{20, ws::scroll_code::bottom, 20},
                        Case{20, ws::scroll_code::end_scroll, 20}}) {
    box->SetTopIndex(c.from);
    vscroll(c.code);
    EXPECT_EQ(box->TopIndex(), c.top) << "from " << c.from << " code " << c.code;
  }
}

TEST_F(VirtualListBox, TheTopIsClampedSoTheLastPageIsFullAndEachChangeIsReportedOnce) {
  make_box(2000);
  // 1999 lies inside the list but would leave a partial last page, so it is clamped to 1993.
  box->SetTopIndex(1999);
  EXPECT_EQ(box->TopIndex(), 1993);
  box->SetTopIndex(1993);
  box->SetTopIndex(1999);
  // -4 and 2000 lie outside the list and are ignored rather than clamped, and a top equal to the
  // current one is not reported; so tops holds only the first clamp and the final move to 0.
  box->SetTopIndex(-4);
  box->SetTopIndex(2000);
  box->SetTopIndex(0);
  EXPECT_EQ(tops, (std::vector<std::int32_t>{1993, 0}));
  EXPECT_EQ(send(ws::lb::get_top_index), 0);
}

TEST_F(VirtualListBox, TheSameCountChangesAndRepaintsNothing) {
  make_box(2000);
  box->SetTopIndex(50);
  // Setting the count the box already has draws nothing, fetches nothing and keeps the top at 50.
  const std::vector<ws::DrawOp> ops = drawn_during([this] { box->SetNumItems(2000); });
  EXPECT_TRUE(ops.empty());
  EXPECT_TRUE(fetched.empty());
  EXPECT_EQ(box->TopIndex(), 50);
}

TEST_F(VirtualListBox, ACountBelowTheCurrentItemDeselectsAndFillsTheLastPage) {
  make_box(2000);
  box->SetItemIndex(1500);
  // Item 1500 is beyond the new count, so it is dropped, and the top moves to 1000 - 7 = 993 so
  // the last page is full.
  box->SetNumItems(1000);
  EXPECT_EQ(box->ItemIndex(), -1);
  EXPECT_EQ(box->TopIndex(), 993);
  EXPECT_EQ(box->LastIndex(), 999);

  // No items: the top stays and only the background is painted.
  box->SetNumItems(0);
  // An empty list keeps its old top.
  EXPECT_EQ(box->TopIndex(), 993);
  const std::vector<ws::DrawOp> ops = full_repaint();
  EXPECT_TRUE(texts(ops).empty());
  const std::vector<ws::DrawOp> fills = client_fills(ops);
  ASSERT_FALSE(fills.empty());
  // The last fill covers the whole client in the box colour; client_height comes from the fixture.
  EXPECT_EQ(fills.back().rect, (ws::Rect{0, 0, box->client_rect().right, client_height}));
  EXPECT_EQ(fills.back().color, box->color());
  EXPECT_TRUE(fetched.empty());
}

TEST_F(VirtualListBox, SetItemIndexClampsScrollsAndMovesTheFocus) {
  struct Case {
    std::int32_t count;
    std::int32_t before;
    std::int32_t index;
    std::int32_t item;
    std::int32_t focus;
    std::int32_t top;
  };
  int clicks = 0;
  // Each case gives the count, the item before, the index set, and the expected item, focus and
  // top. 5000 clamps to item 1999 and scrolls to 1993. Any negative index clears the item, puts
  // the focus on 0 and leaves the top at 14, where item 20 was the bottom row. Item 2, above top
  // 14, scrolls the top up to 2. An empty list takes no item.
  for (const Case& c : {Case{2000, -1, 5000, 1999, 1999, 1993}, Case{2000, -1, 3, 3, 3, 0},
                        Case{2000, 20, -1, -1, 0, 14}, Case{2000, 20, -5, -1, 0, 14},
                        Case{2000, 20, 2, 2, 2, 2}, Case{0, -1, 5, -1, 0, 0}}) {
    make_box(c.count);
    box->SetItemIndex(c.before);
    clicks = 0;
    // The handler is installed after the setup call, so only the call under test is counted; it
    // fires once when the item changes and not at all otherwise.
    box->on_click = [&](ws::Window&) { ++clicks; };
    box->SetItemIndex(c.index);
    EXPECT_EQ(box->ItemIndex(), c.item) << c.index;
    EXPECT_EQ(box->FocusIndex(), c.focus) << c.index;
    EXPECT_EQ(box->TopIndex(), c.top) << c.index;
    EXPECT_EQ(clicks, c.item != c.before ? 1 : 0) << c.index;
    // The message answers agree with ItemIndex and FocusIndex.
    EXPECT_EQ(send(ws::lb::get_cur_sel), c.item);
    EXPECT_EQ(send(ws::lb::get_caret_index), c.focus);
  }
}

TEST_F(VirtualListBox, ThePartialBottomStripIsFilledWithTheBoxColourNeverAnItem) {
  make_box(2000);
  box->set_color(ws::color::yellow);
  const std::vector<ws::DrawOp> ops = full_repaint();
  EXPECT_EQ(texts(ops), (std::vector<std::string>{"item 0", "item 1", "item 2", "item 3", "item 4", "item 5",
                                                  "item 6"}));
  const std::vector<ws::DrawOp> fills = client_fills(ops);
  // Each of the seven rows gets a fill, and one more covers the strip from y 70 to y 75 in the box
  // colour; no text starts at or below 70, so no eighth row is drawn half-shown.
  ASSERT_EQ(fills.size(), 8U);
  EXPECT_EQ(fills.back().rect, (ws::Rect{0, 70, box->client_rect().right, 75}));
  EXPECT_EQ(fills.back().color, ws::color::yellow);
  for (const ws::DrawOp& text : of_kind(ops, ws::DrawKind::text)) EXPECT_LT(text.from.y, 70);

  // A short list: everything below its last row is the box colour.
  box->SetNumItems(3);
  const std::vector<ws::DrawOp> short_fills = client_fills(full_repaint());
  ASSERT_FALSE(short_fills.empty());
  // With three items the rows end at y 30, and everything from 30 to 75 is a single fill.
  EXPECT_EQ(short_fills.back().rect, (ws::Rect{0, 30, box->client_rect().right, 75}));
}

TEST_F(VirtualListBox, ARepaintFetchesOnePageAndARedrawOneRow) {
  make_box(2000);
  box->SetTopIndex(100);
  full_repaint();
  // A repaint fetches exactly the visible page, 100 to 106, once each.
  EXPECT_EQ(fetched, (std::vector<std::int32_t>{100, 101, 102, 103, 104, 105, 106}));

  fetched.clear();
  box->RedrawItem(103);
  EXPECT_EQ(fetched, std::vector<std::int32_t>{103});
  fetched.clear();
  // Item 99 lies above the top and item 107 below the last visible row, so neither is fetched.
  box->RedrawItem(99);
  box->RedrawItem(107);
  EXPECT_TRUE(fetched.empty());

  // A scroll by lines fetches only the rows it uncovers.
  const std::vector<ws::DrawOp> ops = drawn_during([this] { vscroll(ws::scroll_code::line_down); });
  // A one-line scroll moves the drawn rows and fetches only 107, the row that comes into view.
  EXPECT_EQ(fetched, std::vector<std::int32_t>{107});
  EXPECT_EQ(texts(ops), std::vector<std::string>{"item 107"});
  EXPECT_FALSE(of_kind(ops, ws::DrawKind::scroll).empty());
  // The scroll bar is drawn with the uncovered row.
  EXPECT_TRUE(std::ranges::any_of(of_kind(ops, ws::DrawKind::fill), [this](const ws::DrawOp& op) {
    // A fill starting at or right of the client's right edge belongs to the scroll bar.
    return op.rect.left >= box->client_rect().right;
  }));
}

TEST_F(VirtualListBox, RowsAreDrawnInTheirColours) {
  make_box(2000);
  // Item 4 is protected, item 1 gets navy on silver from the colour event, and item 2 becomes the
  // selected row; row 0 keeps the font colour.
  box->OnGetItemStatus = [](TOvcCustomVirtualListBox&, std::int32_t index, bool& protect) { protect = index == 4; };
  box->OnGetItemColor = [](TOvcCustomVirtualListBox&, std::int32_t index, ws::Color& fg, ws::Color& bg) {
    if (index == 1) {
      fg = ws::color::navy;
      bg = ws::color::silver;
    }
  };
  box->SetItemIndex(2);
  const std::vector<ws::DrawOp> text_ops = of_kind(full_repaint(), ws::DrawKind::text);
  ASSERT_EQ(text_ops.size(), 7U);
  EXPECT_EQ(text_ops[0].color, box->font().color);
  EXPECT_EQ(text_ops[1].color, ws::color::navy);
  EXPECT_EQ(text_ops[2].color, box->SelectColor().TextColor());
  EXPECT_EQ(text_ops[4].color, box->ProtectColor().TextColor());
  // Text starts 2 pixels in from the left of its row rectangle, which spans y 20 to 30 for the
  // third visible row.
  EXPECT_EQ(text_ops[2].from, (ws::Point{2, 20}));
  EXPECT_EQ(text_ops[2].rect, (ws::Rect{0, 20, box->client_rect().right, 30}));
}

TEST_F(VirtualListBox, TextsLongerThan255CharactersAreCut) {
  make_box(3, [](TOvcVirtualListBox& b) { b.SetShowHeader(true); });
  // The header and each of the three items are 300 characters long; the repaint draws four texts,
  // each cut to 255.
  const std::string long_text(300, 'x');
  box->SetHeader(long_text);
  box->OnGetItem = [&](TOvcCustomVirtualListBox&, std::int32_t, std::string& text) { text = long_text; };
  std::vector<ws::DrawOp> text_ops = of_kind(full_repaint(), ws::DrawKind::text);
  ASSERT_EQ(text_ops.size(), 4U);
  for (const ws::DrawOp& op : text_ops) EXPECT_EQ(op.text, std::string(255, 'x'));

  std::vector<std::size_t> sizes;
  // With owner drawing, OnDrawItem receives the item text already cut to 255, once for each item
  // row; the header is not passed to it.
  box->OwnerDraw = true;
  box->OnDrawItem = [&](TOvcCustomVirtualListBox&, std::int32_t, const ws::Rect&, std::string_view s) {
    sizes.push_back(s.size());
  };
  full_repaint();
  EXPECT_EQ(sizes, (std::vector<std::size_t>{255, 255, 255}));
}

TEST_F(VirtualListBox, WithoutASupplierEveryRowShowsTheWarning) {
  make_box(2);
  // With no OnGetItem each row shows its index followed by the warning.
  box->OnGetItem = nullptr;
  EXPECT_EQ(texts(full_repaint()), (std::vector<std::string>{"0. *** Warning *** OnGetItem not assigned!",
                                                             "1. *** Warning *** OnGetItem not assigned!"}));
}

TEST_F(VirtualListBox, AMismatchedEndUpdateThrowsAndTheBoxGoesOnPainting) {
  make_box(0);
  EXPECT_THROW(
      {
        try {
          box->EndUpdate();
        } catch (const EOvcException& error) {
          EXPECT_STREQ(error.what(), "Mismatched BeginUpdate/EndUpdate");
          // Rethrowing after the message check lets EXPECT_THROW still see the exception type.
          throw;
        }
      },
      EOvcException);
  // The status output's sequence for three new lines.
  const std::vector<ws::DrawOp> ops = drawn_during([this] {
    // While the count is below seven rows each SetTopIndex clamps to 0, and the RedrawItem of the
    // new line inside the batch shows up once EndUpdate and update run.
    for (std::int32_t count = 1; count <= 3; ++count) {
      box->BeginUpdate();
      box->SetNumItems(count);
      box->SetTopIndex(count - 1);
      box->RedrawItem(count - 1);
      box->EndUpdate();
      box->update();
    }
  });
  const std::vector<std::string> drawn = texts(ops);
  for (const char* line : {"item 0", "item 1", "item 2"}) {
    EXPECT_NE(std::ranges::find(drawn, line), drawn.end()) << line;
  }
  // After the failed EndUpdate a new balanced pair goes through without an exception.
  EXPECT_NO_THROW(box->BeginUpdate());
  EXPECT_NO_THROW(box->EndUpdate());
}

TEST_F(VirtualListBox, EachStatusLineFetchesAtMostAPageAndEndsInTheLastWholeRow) {
  make_box(0);
  // 2005 status lines with the count capped at 2000, each one a BeginUpdate/EndUpdate batch that
  // grows the count, moves the top to the new line and redraws it.
  constexpr std::int32_t most_lines = 2000;
  std::size_t most_fetched = 0;
  for (std::int32_t line = 1; line <= most_lines + 5; ++line) {
    const std::int32_t count = std::min(line, most_lines);
    drawn_during([&] {
      box->BeginUpdate();
      if (count != box->NumItems()) box->SetNumItems(count);
      // Asking for top count - 1 clamps to the last full page, so count 2000 gives 1993.
      if (box->TopIndex() != count - 1) box->SetTopIndex(count - 1);
      box->RedrawItem(count - 1);
      if (box->ItemIndex() != -1) box->SetItemIndex(-1);
      box->EndUpdate();
      box->update();
    });
    most_fetched = std::max(most_fetched, fetched.size());
    // Selecting item 1 once lets the next batch's SetItemIndex(-1) clear it again.
    if (line == 3) box->SetItemIndex(1);
  }
  EXPECT_GT(most_fetched, 0U);
  EXPECT_LE(most_fetched, 7U);
  EXPECT_EQ(box->TopIndex(), 1993);
  EXPECT_EQ(box->ItemIndex(), -1);
  const std::vector<ws::DrawOp> text_ops = of_kind(full_repaint(), ws::DrawKind::text);
  ASSERT_EQ(text_ops.size(), 7U);
  EXPECT_EQ(text_ops.back().text, "item 1999");
  // The last row is the seventh, at y 60, the last whole row above the strip.
  EXPECT_EQ(text_ops.back().from.y, 60);
}

// At 2000 lines a new line drops the first: the count and the top stay, and every row's text
// moves up one. The last EndUpdate repaints every row with its new text.
TEST_F(VirtualListBox, TheLastEndUpdateRepaintsEveryRowWhenTheTextsMovedUnderAFixedTop) {
  make_box(2000);
  // The top clamps to 1993.
  box->SetTopIndex(1999);
  int dropped = 0;
  box->OnGetItem = [&](TOvcCustomVirtualListBox&, std::int32_t index, std::string& text) {
    // Adding dropped to the index shifts every text up one row, as when the oldest line is
    // removed.
    text = "line " + std::to_string(index + dropped);
  };
  const std::vector<ws::DrawOp> ops = drawn_during([&] {
    ++dropped;
    box->BeginUpdate();
    box->SetTopIndex(1999);
    box->RedrawItem(1999);
    box->EndUpdate();
  });
  const std::vector<std::string> drawn = texts(ops);
  ASSERT_EQ(drawn.size(), 7U);
  EXPECT_EQ(drawn.front(), "line 1994");
  EXPECT_EQ(drawn.back(), "line 2000");
}

// A line that grows (an upload's progress) draws its row again many times while the updates
// are held; the last EndUpdate paints that row once and leaves the others as they are.
TEST_F(VirtualListBox, TheLastEndUpdatePaintsOnlyTheRowsDrawnAgainWhenNoRowMoved) {
  make_box(2000);
  box->SetTopIndex(1999);
  std::string last = "Uploading";
  box->OnGetItem = [&](TOvcCustomVirtualListBox&, std::int32_t index, std::string& text) {
    // Only row 1999 changes its text; the others stay fixed.
    text = index == 1999 ? last : "line " + std::to_string(index);
  };
  const std::vector<ws::DrawOp> ops = drawn_during([&] {
    box->BeginUpdate();
    // Three redraws of the same row while updates are held lead to a single paint of its final
    // text, and no other row is painted.
    for (int i = 0; i < 3; ++i) {
      last += ".";
      box->RedrawItem(1999);
    }
    box->EndUpdate();
  });
  EXPECT_EQ(texts(ops), std::vector<std::string>{"Uploading..."});
}

TEST_F(VirtualListBox, NothingIsDrawnWhileUpdatesAreSuspended) {
  make_box(2000);
  // BeginUpdate nests, so two calls need two EndUpdate calls before drawing resumes.
  box->BeginUpdate();
  box->BeginUpdate();
  EXPECT_TRUE(texts(full_repaint()).empty());
  box->EndUpdate();
  EXPECT_TRUE(texts(full_repaint()).empty());
  // The second EndUpdate paints the full page of seven rows.
  EXPECT_EQ(texts(drawn_during([this] { box->EndUpdate(); })).size(), 7U);
}

TEST_F(VirtualListBox, RowHeightsBelowOneAreIgnored) {
  make_box(2000);
  // 0 and -3 leave the fixture's row_height and seven rows per page.
  for (const std::int32_t height : {0, -3}) {
    box->SetRowHeight(height);
    EXPECT_EQ(box->RowHeight(), row_height) << height;
    EXPECT_EQ(box->RowsPerPage(), 7) << height;
  }
  // 25 gives 75 / 25 = 3 rows, switches the automatic height off and is what get_item_height
  // answers.
  box->SetRowHeight(25);
  EXPECT_EQ(box->RowsPerPage(), 3);
  EXPECT_FALSE(box->AutoRowHeight());
  EXPECT_EQ(send(ws::lb::get_item_height), 25);
}

TEST_F(VirtualListBox, ColumnsBelowZeroReadZeroAndTheHorizontalOffsetStaysWithinThem) {
  make_box(2000, [](TOvcVirtualListBox& b) { b.SetScrollBars(TScrollStyle::ssBoth); });
  // A negative column count reads back as 0, and the horizontal offset then cannot move.
  box->SetColumns(-3);
  EXPECT_EQ(box->Columns(), 0);
  send(ws::msg::hscroll, ws::scroll_code::line_down);
  EXPECT_EQ(box->HOffset(), 0);

  // Twenty columns more than the box shows: the offset runs to 20, where the last column shows.
  box->SetColumns(1000);
  // The columns are first set well above what the box shows so the horizontal bar has a page to
  // read: the number of columns the box shows.
  const std::int32_t page = box->scroll_info(ws::ScrollBarKind::horizontal).page;
  box->SetColumns(page + 20);
  struct Case {
    int code;
    int position;
    std::int32_t offset;
  };
  for (const Case& c : {Case{ws::scroll_code::page_down, 0, 10}, Case{ws::scroll_code::line_down, 0, 11},
                        Case{ws::scroll_code::page_down, 0, 20}, Case{ws::scroll_code::line_down, 0, 20},
                        Case{ws::scroll_code::line_up, 0, 19}, Case{ws::scroll_code::thumb_track, 3, 3},
                        Case{ws::scroll_code::page_up, 0, 0}, Case{ws::scroll_code::line_up, 0, 0}}) {
    // The low 16 bits carry the scroll code and the high 16 bits the thumb position.
    send(ws::msg::hscroll, static_cast<ws::WParam>(c.code) | static_cast<ws::WParam>(c.position) << 16);
    EXPECT_EQ(box->HOffset(), c.offset) << c.code;
  }

  // Rows are drawn from the offset on; a text no longer than it draws nothing.
  box->SetNumItems(20);
  // Offset 5 skips the first five characters of "item 0", leaving "0".
  send(ws::msg::hscroll, ws::scroll_code::thumb_track | 5 << 16);
  const std::vector<std::string> drawn = texts(full_repaint());
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front(), "0");
  // After this count change the offset reads 0.
  box->SetNumItems(19);
  EXPECT_EQ(box->HOffset(), 0);

  // The box shows every column: the bar has nothing to scroll, and goes.
  box->SetColumns(page);
  // When the box shows every column, a line scroll has nothing to move and the bar is hidden.
  send(ws::msg::hscroll, ws::scroll_code::line_down);
  EXPECT_EQ(box->HOffset(), 0);
  EXPECT_FALSE(box->scroll_bar_visible(ws::ScrollBarKind::horizontal));
}

TEST_F(VirtualListBox, ListBoxMessagesAreAnswered) {
  make_box(2000);
  box->SetTopIndex(40);
  box->SetItemIndex(42);
  struct Case {
    ws::MessageId id;
    std::intptr_t wparam;
    ws::LResult answer;
  };
  // Each case gives a message, its wparam and the expected answer. get_sel answers 1 for the
  // current item, 0 for another item and error outside 0 to 1999. set_top_index and set_cur_sel
  // answer error outside the list, set_sel and sel_item_range answer error here, and
  // erase_background answers 1.
  for (const Case& c : {Case{ws::lb::get_count, 0, 2000}, Case{ws::lb::get_cur_sel, 0, 42},
                        Case{ws::lb::get_caret_index, 0, 42}, Case{ws::lb::get_top_index, 0, 40},
                        Case{ws::lb::get_item_height, 0, 10}, Case{ws::lb::get_sel, 42, 1},
                        Case{ws::lb::get_sel, 41, 0}, Case{ws::lb::get_sel, -1, ws::lb::error},
                        Case{ws::lb::get_sel, 2000, ws::lb::error}, Case{ws::lb::set_top_index, 2000, ws::lb::error},
                        Case{ws::lb::set_top_index, -1, ws::lb::error}, Case{ws::lb::set_cur_sel, 2000, ws::lb::error},
                        Case{ws::lb::set_cur_sel, -2, ws::lb::error}, Case{ws::lb::set_sel, 3, ws::lb::error},
                        Case{ws::lb::sel_item_range, 1, ws::lb::error}, Case{ws::msg::erase_background, 0, 1}}) {
    EXPECT_EQ(send(c.id, static_cast<ws::WParam>(c.wparam)), c.answer) << std::hex << c.id << " " << c.wparam;
  }
  // The errors changed nothing.
  EXPECT_EQ(box->TopIndex(), 40);
  EXPECT_EQ(box->ItemIndex(), 42);
  EXPECT_EQ(send(ws::msg::get_dialog_code) & 0x81, 0x81);

  // An in-range set_top_index answers 0 and clamps to the last full page just as SetTopIndex does.
  EXPECT_EQ(send(ws::lb::set_top_index, 1999), 0);
  EXPECT_EQ(box->TopIndex(), 1993);
  // Honoured in single mode too.
  EXPECT_EQ(send(ws::lb::set_cur_sel, 7), 0);
  EXPECT_EQ(box->ItemIndex(), 7);
  // -1 through set_cur_sel clears the item and answers 0, while -2 was an error.
  EXPECT_EQ(send(ws::lb::set_cur_sel, static_cast<ws::WParam>(-1)), 0);
  EXPECT_EQ(box->ItemIndex(), -1);

  // reset_content empties the list, so index 0 is then out of range for get_sel.
  send(ws::lb::reset_content);
  EXPECT_EQ(box->NumItems(), 0);
  EXPECT_EQ(send(ws::lb::get_sel, 0), ws::lb::error);
}

TEST_F(VirtualListBox, ItemRectanglesFollowTheTopAndTheHeader) {
  make_box(2000);
  box->SetTopIndex(30);
  struct Case {
    bool header;
    std::int32_t item;
    int top;
  };
  // The rectangle's top is (item - top) x 10, plus 10 while the header shows: 33 gives 30, 20
  // gives -100 above the client and 100 gives 700 below it, so items off the page still get
  // rectangles.
  for (const Case& c : {Case{false, 30, 0}, Case{false, 33, 30}, Case{false, 20, -100}, Case{false, 100, 700},
                        Case{true, 30, 10}, Case{true, 31, 20}}) {
    box->SetShowHeader(c.header);
    ws::Rect rect;
    EXPECT_EQ(send(ws::lb::get_item_rect, static_cast<ws::WParam>(c.item), reinterpret_cast<ws::LParam>(&rect)), 0);
    EXPECT_EQ(rect, (ws::Rect{0, c.top, box->client_rect().right, c.top + 10})) << c.header << " " << c.item;
  }
  // The header is still on from the last case, so six rows fit.
  EXPECT_EQ(box->RowsPerPage(), 6);
}

TEST_F(VirtualListBox, TabStopsAreSetInDialogUnits) {
  make_box(2);
  std::array<std::int32_t, 130> stops{};
  stops.fill(4);
  // Two stops are accepted and answer 1.
  EXPECT_EQ(send(ws::lb::set_tab_stops, 2, reinterpret_cast<ws::LParam>(stops.data())), 1);
  // 130 stops are refused and answer 0.
  EXPECT_EQ(send(ws::lb::set_tab_stops, 130, reinterpret_cast<ws::LParam>(stops.data())), 0);
  // Zero stops with no array are accepted.
  EXPECT_EQ(send(ws::lb::set_tab_stops, 0, 0), 1);
}

TEST_F(VirtualListBox, TheWheelScrollsWheelDeltaRowsPerNotch) {
  struct Case {
    std::int32_t wheel_delta;
    int delta;
    std::int32_t from;
    std::int32_t top;
  };
  // Each 120 of wheel delta moves WheelDelta rows, with a negative delta scrolling down, clamped
  // at 0 and at 1993.
  for (const Case& c : {Case{3, -120, 0, 3}, Case{3, 120, 10, 7}, Case{5, -120, 0, 5}, Case{3, 120, 1, 0},
                        Case{3, -120, 1992, 1993}}) {
    make_box(2000);
    box->WheelDelta = c.wheel_delta;
    box->SetTopIndex(c.from);
    box->set_focus();
    // The wheel is sent at client point (20, 20) converted to screen coordinates, and processing
    // messages delivers it.
    ws::input::wheel(c.delta, box->client_to_screen({20, 20}));
    ws::process_messages();
    EXPECT_EQ(box->TopIndex(), c.top) << c.wheel_delta << " " << c.delta << " " << c.from;
  }
}

TEST_F(VirtualListBox, OperationsNearTheLargestIndexDoNotOverflow) {
  // -1 is stored as the largest count, so the last index is largest - 1.
  make_box(-1);
  ASSERT_EQ(box->NumItems(), largest);
  const std::int32_t last = largest - 1;

  ws::Rect rect;
  send(ws::lb::get_item_rect, static_cast<ws::WParam>(last), reinterpret_cast<ws::LParam>(&rect));
  // The rectangle of the last item lies far below the client, with a positive top.
  EXPECT_GT(rect.top, 0);
  box->InvalidateItem(last);
  box->RedrawItem(last);

  box->SetItemIndex(last);
  EXPECT_EQ(box->ItemIndex(), last);
  // Selecting the last item scrolls so that it becomes the bottom of the seven rows.
  EXPECT_EQ(box->TopIndex(), last - 6);
  EXPECT_EQ(texts(full_repaint()).back(), "item " + std::to_string(last));
  vscroll(ws::scroll_code::page_down);
  vscroll(ws::scroll_code::line_down);
  // The page is already the last one, so neither scroll moves it.
  EXPECT_EQ(box->TopIndex(), last - 6);
  EXPECT_EQ(send(ws::lb::get_sel, static_cast<ws::WParam>(last)), 1);

  // largest is one past the last index and clamps to the last item.
  box->SetItemIndex(largest);
  EXPECT_EQ(box->ItemIndex(), last);
  box->MakeVisible(last);
  box->SetTopIndex(last);
  EXPECT_EQ(box->TopIndex(), last - 6);

  // A count that shrinks to one less keeps the last page full.
  box->SetNumItems(largest - 1);
  EXPECT_EQ(box->ItemIndex(), -1);
  // With one item fewer the old last item is out of range, and the top becomes the new count minus
  // 7, which is last - 7.
  EXPECT_EQ(box->TopIndex(), last - 7);
  box->SetNumItems(largest);
  // Thumb 16384 is beyond the last reachable position 16383 and still shows the last page.
  vscroll(ws::scroll_code::thumb_track, 16384);
  EXPECT_EQ(box->TopIndex(), last - 6);
}

}  // namespace
}  // namespace vx::controls
