// The screens on each terminal type users have (the Linux console, screen, a VT100, xterm), in a
// tmux pane that says it is one: every text in the colours that type can show, the cursor
// hidden wherever the type can hide it, CTRL-Z and the keys with modifiers that the type's
// entry does not name, and no padding of the type's strings in what pwk writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tmux_session.h"

namespace pwk::testing {
namespace {

namespace fs = std::filesystem;

// How many colours the type's entry gives pwk: 16; 8, the bright ones shown bold; or none, bright
// shown bold and any background as reverse.
enum class Palette { kSixteen, kEight, kNone };

struct TerminalType {
  std::string name;
  Palette palette;
  bool hides_cursor;  // the entry can make the cursor invisible
};

void PrintTo(const TerminalType& type, std::ostream* out) {
  *out << type.name;
}

// How the type shows a cell of PC colours `fg` on `bg`.
TerminalCell look(Palette palette, int fg, int bg, bool blink) {
  TerminalCell cell;
  cell.blink = blink;
  switch (palette) {
    case Palette::kSixteen:
      cell.fg = terminal_colour(fg);
      cell.bg = terminal_colour(bg);
      break;
    case Palette::kEight:
      cell.fg = terminal_colour(fg % 8);
      cell.bg = terminal_colour(bg);
      cell.bold = fg >= 8;
      break;
    case Palette::kNone:
      cell.bold = fg >= 8;
      cell.reverse = bg != 0;
      break;
  }
  return cell;
}

// Every cell of each text in its look; of a blank, what shows of it: the background (curses may
// draw blanks by erasing, which sets no foreground).
void expect_cells(const TerminalScreen& screen, Palette palette,
                  const std::vector<ExpectedText>& expected) {
  ASSERT_EQ(screen.size(), 25u);
  for (const ExpectedText& e : expected) {
    SCOPED_TRACE(e.text);
    const int length = characters(e.text);
    EXPECT_EQ(screen_text(screen, e.column, e.row, length), e.text);
    const TerminalCell want = look(palette, e.fg, e.bg, e.blink);
    for (int column = e.column; column < e.column + length; ++column) {
      SCOPED_TRACE(column);
      const TerminalCell& got = screen[e.row - 1][column - 1];
      EXPECT_EQ(got.bg, want.bg);
      EXPECT_EQ(got.reverse, want.reverse);
      if (got.glyph == " ") continue;
      EXPECT_EQ(got.fg, want.fg);
      EXPECT_EQ(got.bold, want.bold);
      EXPECT_EQ(got.blink, want.blink);
    }
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class OnTerminalType : public ::testing::TestWithParam<TerminalType> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    const std::string check = "infocmp '" + type().name + "' >/dev/null 2>&1";
    if (std::system(check.c_str()) != 0)
      GTEST_SKIP() << "this machine has no terminfo entry for " << type().name;
    char pattern[] = "/tmp/pwk-terminal-types-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "tree");
    for (int i = 1; i <= 12; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.TXT", i);
      const char* text = i == 3 ? "un caf\xC3\xA9 noir\n" : i == 7 ? "the CASH box\n" : "nothing\n";
      std::ofstream(dir_ / "tree" / name) << text;
    }
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  const TerminalType& type() const { return GetParam(); }
  Palette palette() const { return type().palette; }

  // pwk with `arguments` (quoted for sh) in a pane of the type; afterwards its exit status where
  // it left the cursor.
  std::unique_ptr<TmuxSession> start(const std::string& arguments) {
    TmuxOptions options;
    options.terminal = type().name;
    options.environment.push_back("PWK_DRIVE_K=" + (dir_ / "tree").string());
    options.output_file = (dir_ / ("output-" + std::to_string(runs_++))).string();
    outputs_.push_back(options.output_file);
    return std::make_unique<TmuxSession>(
        std::string("'") + PWK_BINARY + "' " + arguments + "; printf \"status $?\"; exec sleep 600",
        options);
  }
  // What pwk wrote in every pane so far holds no padding text of terminfo ($<5>). Each output
  // is read once it has come to the shell's status line after pwk.
  void expect_no_padding_written() {
    for (const std::string& output : outputs_) {
      std::string written;
      for (int wait = 0; wait < 250 && written.find("status ") == std::string::npos; ++wait) {
        std::this_thread::sleep_for(20ms);
        written = read_file(output);
      }
      EXPECT_NE(written.find("Pathwhisker"), std::string::npos) << output;
      EXPECT_NE(written.find("status "), std::string::npos) << output;
      EXPECT_EQ(written.find("$<"), std::string::npos) << output;
    }
  }
  // The cursor stays hidden while the end screen's arrows move, where the type can hide it.
  void expect_cursor_hidden_for_a_while(TmuxSession& session) {
    if (!type().hides_cursor) return;
    for (int look = 0; look < 10; ++look) {
      EXPECT_EQ(session.pane_value("#{cursor_flag}"), "0") << look;
      std::this_thread::sleep_for(40ms);
    }
  }

  fs::path dir_;

 private:
  int runs_ = 0;
  std::vector<std::string> outputs_;
};

const std::vector<std::string> kModifiedKeys = {"C-Up", "C-Down", "S-Left",
                                                "S-Up", "S-Home", "M-Up"};

TEST_P(OnTerminalType, UsageScreenAndDialogShowTheirTextsInTheTypesColours) {
  auto usage = start("");
  ASSERT_TRUE(usage->wait_for_text("status 0")) << usage->text();
  expect_cells(usage->screen(), palette(),
               {{15, 4, " You forgot the command line parameters! ", 15, 5},
                {8, 6, "You must specify a file mask or key word to search for.", 10, 4},
                {25, 12, " D: /SUPERVISOR", 11, 4},
                {4, 2, "╔", 15, 1},
                {72, 21, "╝", 15, 1},
                {2, 23, "Pathwhisker 2.3 - happy hunting!", 14, 0}});
  EXPECT_EQ(usage->row_text(24).substr(0, 8), "status 0");
  auto dialog = start("'*.TXT' CASH");
  ASSERT_TRUE(dialog->wait_for_text("status 0")) << dialog->text();
  expect_cells(dialog->screen(), palette(), {{19, 10, "Again? ", 15, 0}});
  expect_no_padding_written();
}

TEST_P(OnTerminalType, PauseIgnoresModifiedKeysAndCtrlZPassesIt) {
  auto session = start("'K:*.TXT'");
  ASSERT_TRUE(session->wait_for_text("Hit the space bar to continue or CTRL-C to exit."))
      << session->text();
  const std::vector<ExpectedText> paused = {
      {22, 3, " The Pathwhisker - 086 Version 2.3 ", 14, 5},
      {7, 5, "Drive     = ", 11, 1},
      {19, 5, "K:", 10, 1},
      {19, 7, "\\*.TXT", 10, 1},
      {3, 2, "╔═", 15, 4},
      {6, 9, "╔═", 11, 5},
      {8, 10, "K:\\F01.TXT", 15, 0},
      {8, 19, "K:\\F10.TXT", 15, 0},
      {8, 20, "Hit the space bar to continue or CTRL-C to exit.", 10, 0},
      {1, 2, "  ", 7, 2},  // the green around the frame
  };
  expect_cells(session->screen(), palette(), paused);
  if (type().hides_cursor) {
    EXPECT_EQ(session->pane_value("#{cursor_flag}"), "0");
  }
  // Keys without a PC code are no keys: the pause stays, and nothing of them shows.
  const std::string before = session->text();
  session->send_keys(kModifiedKeys);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(session->text(), before);
  session->send_keys({"C-z"});
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  EXPECT_NE(session->text().find("K:\\F12.TXT"), std::string::npos) << session->text();
  expect_cells(session->screen(), palette(), {{28, 25, " Press any key to Exit. ", 15, 0}});
  EXPECT_TRUE(session->wait_until([&](const TerminalScreen& screen) {
    const TerminalCell want = look(palette(), 14, 5, false);
    const TerminalCell& arrow = screen[24][7];
    return arrow.glyph == "►" && arrow.fg == want.fg && arrow.bg == want.bg &&
           arrow.bold == want.bold && arrow.reverse == want.reverse;
  })) << session->text();
  expect_cursor_hidden_for_a_while(*session);
  session->send_keys({"x"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
  EXPECT_NE(session->row_text(24).find(" Press any key to Exit. "), std::string::npos);
  EXPECT_EQ(session->row_text(25).substr(0, 8), "status 0");
  EXPECT_EQ(session->pane_value("#{cursor_flag}"), "1");
  expect_no_padding_written();
}

TEST_P(OnTerminalType, PromptStoresCtrlZIgnoresModifiedKeysAndTakesTextBeyondAscii) {
  auto session = start("'K:*.TXT' //");
  ASSERT_TRUE(session->wait_for_text("Enter search string to find -> ")) << session->text();
  auto field_is = [&](const std::string& text) {
    return session->wait_until([&](const TerminalScreen& screen) {
      return screen_text(screen, 47, 12, 15) ==
             text + std::string(static_cast<std::size_t>(15 - characters(text)), ' ');
    });
  };
  expect_cells(session->screen(), palette(),
               {{16, 12, "Enter search string to find -> ", 15, 1},
                {47, 12, std::string(15, ' '), 0, 7},
                {13, 10, "╔", 15, 4}});
  EXPECT_EQ(session->pane_value("#{cursor_flag}"), "1");
  EXPECT_EQ(session->pane_value("#{cursor_x},#{cursor_y}"), "46,11");
  session->send_keys({"c", "a"});
  session->send_keys(kModifiedKeys);
  session->send_keys({"C-z"});  // code 26, shown as its glyph
  EXPECT_TRUE(field_is("ca→")) << session->text();
  session->send_keys({"BSpace", "f", "é"});
  EXPECT_TRUE(field_is("café")) << session->text();
  EXPECT_EQ(session->pane_value("#{cursor_x},#{cursor_y}"), "50,11");
  session->send_keys({"Enter"});
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  // The file that holds café in UTF-8, and no other.
  expect_cells(session->screen(), palette(),
               {{51, 5, "\"café\"", 10, 1}, {8, 10, "K:\\F03.TXT", 15, 0}});
  EXPECT_EQ(screen_text(session->screen(), 8, 11, 10), std::string(10, ' '));
  expect_cursor_hidden_for_a_while(*session);
  session->send_keys({"Space"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
  expect_no_padding_written();
}

// Replies a terminal sends (a colour, its name, a clipboard longer than any buffer on the way),
// and one cut short: none of them is a key at the prompt, at the pause or on the closing screen.
const std::vector<std::string> kTerminalStrings = {"\x1b]11;rgb:0000/0000/0000\x07",
                                                   "\x1b]10;rgb:ffff/ffff/ffff\x1b\\",
                                                   "\x1bP>|terminal(1.0)\x1b\\",
                                                   "\x1b_Gi=31;OK\x1b\\",
                                                   "\x1b]52;c;" + std::string(6000, 'Q') + "\x07",
                                                   "\x1b]11;rgb:00"};

TEST_P(OnTerminalType, StringsTheTerminalSendsAreNoKeys) {
  auto prompt = start("'K:*.TXT' //");
  ASSERT_TRUE(prompt->wait_for_text("Enter search string to find -> ")) << prompt->text();
  prompt->send_keys({"c"});
  for (const std::string& string : kTerminalStrings) prompt->send_bytes(string);
  std::this_thread::sleep_for(1s);  // the string cut short ends before the next key
  prompt->send_keys({"a"});
  EXPECT_TRUE(prompt->wait_until([&](const TerminalScreen& screen) {
    return screen_text(screen, 47, 12, 15) == "ca" + std::string(13, ' ');
  })) << prompt->text();

  auto session = start("'K:*.TXT'");
  ASSERT_TRUE(session->wait_for_text("Hit the space bar")) << session->text();
  for (const std::string& string : kTerminalStrings) session->send_bytes(string);
  std::this_thread::sleep_for(1s);
  EXPECT_NE(session->row_text(20).find("Hit the space bar"), std::string::npos) << session->text();
  EXPECT_EQ(session->text().find("K:\\F11.TXT"), std::string::npos) << session->text();
  session->send_keys({"Space"});
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  for (const std::string& string : kTerminalStrings) session->send_bytes(string);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(session->text().find("status"), std::string::npos) << session->text();
  session->send_keys({"Space"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
}

TEST_P(OnTerminalType, CtrlCAtThePauseEndsOnTheAbortedLine) {
  auto session = start("'K:*.TXT'");
  ASSERT_TRUE(session->wait_for_text("Hit the space bar")) << session->text();
  session->send_keys({"C-c"});
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  expect_cells(session->screen(), palette(),
               {{25, 9, " * ", 10, 0, true},
                {28, 9, "Aborted per user request.", 15, 0},
                {53, 9, " * ", 10, 0, true},
                {28, 25, " Press any key to Exit. ", 15, 0}});
  expect_cursor_hidden_for_a_while(*session);
  session->send_keys({"Enter"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
  expect_no_padding_written();
}

TEST_P(OnTerminalType, KilledAtThePauseItPutsTheTerminalBackWithoutPadding) {
  auto session = start("'K:*.TXT'");
  ASSERT_TRUE(session->wait_for_text("Hit the space bar")) << session->text();
  std::vector<int> children = session->command_children();
  ASSERT_EQ(children.size(), 1u);
  ASSERT_EQ(kill(children[0], SIGTERM), 0);
  ASSERT_TRUE(session->wait_for_text("status " + std::to_string(128 + SIGTERM))) << session->text();
  EXPECT_EQ(session->pane_value("#{cursor_flag}"), "1");
  expect_no_padding_written();
}

INSTANTIATE_TEST_SUITE_P(Types, OnTerminalType,
                         ::testing::Values(TerminalType{"linux", Palette::kEight, true},
                                           TerminalType{"screen", Palette::kEight, true},
                                           TerminalType{"vt100", Palette::kNone, false},
                                           TerminalType{"xterm-256color", Palette::kSixteen, true}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace pwk::testing
