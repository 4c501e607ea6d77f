#include "ui/end_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "base/run_state.h"
#include "platform/console/console.h"
#include "ui/box.h"
#include "ui/screen_testing.h"

namespace pwk {
namespace {

const std::vector<std::string> kPromptBeeps = {"tone 500Hz 50ms", "pause 70ms", "tone 500Hz 50ms"};

class EndScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_state.start_dir.assign("C:\\WORK");
    run_state.saved_break = true;
    install_console(&console);
    install_dos(&dos);
    // The search left drive D: current at its root.
    dos.add_dir("C:\\WORK");
    dos.add_drive('D');
    dos.set_start_dir("D:\\");
    // A marker at both ends of every row, to count the scrolls by; then the results window
    // as the search leaves it.
    for (int row = 1; row <= 25; ++row) {
      move_cursor(1, static_cast<uint8_t>(row));
      write_text(static_cast<char>('A' + row - 1));
      move_cursor(80, static_cast<uint8_t>(row));
      if (row < 25) write_text(static_cast<char>('a' + row - 1));
    }
    move_cursor(80, 25);
    set_text_attribute(0x07);
    draw_box(6, 9, 75, 21, kWhite, kBlack, kLightCyan, kMagenta);
    std::copy(&screen_image().cells[0][0], &screen_image().cells[0][0] + 25 * 80, &before[0][0]);
  }

  // Runs the end screen until the program ends; gives the exit code.
  int run(bool normal) {
    try {
      end_screen(normal, nothing_found);
    } catch (const ProgramEnd& end) {
      return end.code;
    }
  }

  // Row 25 as it stood before the final scroll, now on row 24.
  static std::string bottom_row(int column, int length) {
    return screen_text_at(screen_image(), column, 24, length);
  }

  // Every row moved up by exactly one, the new bottom row blank on Black, and the cell in
  // column 80 of the old bottom row never written.
  void expect_scrolled_once() {
    for (int row = 2; row <= 25; ++row) {
      EXPECT_EQ(screen_cell(1, row - 1), before[row - 1][0]) << row;
      EXPECT_EQ(screen_cell(80, row - 1), before[row - 1][79]) << row;
    }
    for (int x = 1; x <= 80; ++x) {
      EXPECT_EQ(screen_cell(x, 25).glyph, ' ') << x;
      EXPECT_EQ(screen_cell(x, 25).attribute & 0x70, 0) << x;
    }
  }

  HeadlessConsole console;
  ScreenTestDos dos;
  Cell before[25][80];
  bool nothing_found = false;  // what the search left for the normal form
};

struct ClosingCase {
  bool normal;
  bool nothing_found;
  bool shows_no_files;
};

void PrintTo(const ClosingCase& c, std::ostream* out) {
  *out << (c.normal ? "normal" : "aborted") << (c.nothing_found ? ", nothing found" : "");
}

class ClosingLineTest : public EndScreenTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingLineTest, ShowsTheLineOfItsFormAfterTheStartDirectoryIsBack) {
  const ClosingCase& c = GetParam();
  nothing_found = c.nothing_found;
  console.press('x');
  EXPECT_EQ(run(c.normal), 0);

  // The start directory came back first, before anything was drawn.
  EXPECT_EQ(dos.change_dir_calls(), std::vector<std::string>{"C:\\WORK"});
  EXPECT_EQ(dos.get_current_dir(), "C:\\WORK");
  ASSERT_EQ(dos.screens_at_change_dir.size(), 1u);
  EXPECT_TRUE(std::equal(&before[0][0], &before[0][0] + 25 * 80,
                         &dos.screens_at_change_dir[0].cells[0][0]));

  // One row up after the final scroll: the results window's row 6 is screen row 14.
  const ScreenImage& s = screen_image();
  EXPECT_EQ(screen_text_at(s, 33, 14, 15) == "No files found.", c.shows_no_files);
  if (c.shows_no_files) {
    EXPECT_EQ(screen_cell(33, 14).attribute, 0x0F);
  }
  if (c.normal) {
    std::string frame;
    for (int i = 0; i < 33; ++i) frame += "═";
    EXPECT_EQ(screen_text_at(s, 24, 8, 33), frame);
  } else {
    EXPECT_EQ(screen_text_at(s, 24, 8, 33), "═ * Aborted per user request. * ═");
    for (int x = 25; x <= 55; ++x) {
      const bool star = x < 28 || x > 52;
      EXPECT_EQ(screen_cell(x, 8).attribute, star ? 0x8A : 0x0F) << x;
    }
  }
  EXPECT_EQ(bottom_row(28, 24), " Press any key to Exit. ");
  EXPECT_EQ(screen_cell(28, 24).attribute, 0x0F);
  EXPECT_EQ(console.sounds(), kPromptBeeps);
  expect_scrolled_once();
}

INSTANTIATE_TEST_SUITE_P(Forms, ClosingLineTest,
                         ::testing::Values(ClosingCase{true, true, true},
                                           ClosingCase{true, false, false},
                                           ClosingCase{false, true, false},
                                           ClosingCase{false, false, false}),
                         [](const ::testing::TestParamInfo<ClosingCase>& info) {
                           return std::string(info.param.normal ? "Normal" : "Aborted") +
                                  (info.param.nothing_found ? "NothingFound" : "SomethingFound");
                         });

// The arrows in columns 8-27 and 52-71 when the key comes: '>' and '<' Yellow, ')' and '('
// LightCyan, all on Magenta; '.' a cell never written.
struct ArrowCase {
  int polls_without_key;
  std::string left, right;
  uint64_t clock_ms;
};

void PrintTo(const ArrowCase& c, std::ostream* out) {
  *out << "the key after " << c.polls_without_key << " polls";
}

class ArrowTest : public EndScreenTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowTest, SweepInAndOutUntilTheKey) {
  const ArrowCase& c = GetParam();
  console.no_key_yet(c.polls_without_key);
  console.press('x');
  EXPECT_EQ(run(true), 0);
  EXPECT_EQ(console.clock_ms(), c.clock_ms);
  const std::string row = c.left + c.right;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int x = static_cast<int>(i < 20 ? 8 + i : 52 + i - 20);
    const Cell cell = screen_cell(x, 24);
    switch (row[i]) {
      case '.':
        EXPECT_EQ(cell, before[24][x - 1]) << x;
        break;
      case '>':
      case '<':
        EXPECT_EQ(cell, (Cell{static_cast<uint8_t>(row[i] == '>' ? 16 : 17), 0x5E})) << x;
        break;
      default:
        EXPECT_EQ(cell, (Cell{static_cast<uint8_t>(row[i] == ')' ? 16 : 17), 0x5B})) << x;
    }
  }
  EXPECT_EQ(bottom_row(28, 24), " Press any key to Exit. ");
  expect_scrolled_once();
}

INSTANTIATE_TEST_SUITE_P(
    Polls, ArrowTest,
    ::testing::Values(ArrowCase{0, ">...................", "...................<", 170},
                      ArrowCase{5, ">>>>>>..............", "..............<<<<<<", 370},
                      ArrowCase{20, ">>>>>>>>>>>>>>>>>>>(", ")<<<<<<<<<<<<<<<<<<<", 1100},
                      ArrowCase{39, "((((((((((((((((((((", "))))))))))))))))))))", 1860},
                      ArrowCase{40, ">(((((((((((((((((((", ")))))))))))))))))))<", 2010},
                      ArrowCase{100, ">>>>>>>>>>>>>>>>>>>(", ")<<<<<<<<<<<<<<<<<<<", 4780}),
    [](const ::testing::TestParamInfo<ArrowCase>& info) {
      return "KeyAfter" + std::to_string(info.param.polls_without_key) + "Polls";
    });

class AnyKeyTest : public EndScreenTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(AnyKeyTest, EndsTheRunTheNormalWay) {
  console.press(GetParam());
  EXPECT_EQ(run(true), 0);
  EXPECT_TRUE(screen_image().cursor_visible());
  EXPECT_EQ(dos.ctrl_break_calls(), std::vector<bool>{true});
  EXPECT_EQ(console.sounds(), kPromptBeeps);
  expect_scrolled_once();
}

std::string key_name(const ::testing::TestParamInfo<std::string>& info) {
  return info.param == "\x03" ? "CtrlBreak" : info.param == "\r" ? "Enter" : "ExtendedKey";
}

// Ctrl-Break, an extended key, ENTER.
INSTANTIATE_TEST_SUITE_P(Keys, AnyKeyTest,
                         ::testing::Values(std::string("\x03"), std::string("\0H", 2),
                                           std::string("\r")),
                         key_name);

TEST_F(EndScreenTest, EndOfKeyboardInputEndsTheRunAtOnceAsAKeyWould) {
  console.no_key_yet(3);
  console.end_input();
  EXPECT_EQ(run(true), 0);
  EXPECT_EQ(console.clock_ms(), 170u + 3 * 40);  // no polling after the input's end
  EXPECT_EQ(bottom_row(8, 4), "►►►►");
  EXPECT_EQ(bottom_row(28, 24), " Press any key to Exit. ");
  expect_scrolled_once();
  EXPECT_EQ(console.last_presented().cursor_row, 25);
  EXPECT_EQ(console.last_presented().cursor_column, 1);
}

}  // namespace
}  // namespace pwk
