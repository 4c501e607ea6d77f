// Every screen of the program in a real terminal: started in a tmux pane, typed at, and read
// back by its text and colours.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/disk/image_tools_testing.h"
#include "tests/tmux_session.h"

namespace pwk::testing {
namespace {

namespace fs = std::filesystem;

// Runs pwk with `arguments` (already quoted for sh), then writes its exit status where the
// program left the cursor, without a line feed that would scroll the screen.
std::string pwk_command(const std::string& arguments) {
  return std::string("'") + PWK_BINARY + "' " + arguments +
         "; printf \"status $?\"; exec sleep 600";
}

void expect_on_screen(const TerminalScreen& screen, const std::vector<ExpectedText>& expected) {
  for (const ExpectedText& e : expected) {
    SCOPED_TRACE(e.text);
    EXPECT_EQ(screen_text(screen, e.column, e.row, characters(e.text)), e.text);
    const TerminalCell& cell = screen[e.row - 1][e.column - 1];
    EXPECT_EQ(cell.fg, terminal_colour(e.fg));
    EXPECT_EQ(cell.bg, terminal_colour(e.bg));
    EXPECT_EQ(cell.blink, e.blink);
  }
}

class ScreensInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/pwk-screens-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tree_ = pattern;
    for (int i = 1; i <= 12; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.TXT", i);
      std::ofstream(tree_ / name) << (i == 7 ? "the CASH box\n" : "nothing here\n");
    }
    fs::create_directory(tree_ / "LETTERS");
    std::ofstream(tree_ / "LETTERS" / "LOAN.DOC") << "cash";
    std::ofstream(tree_ / "LETTERS" / "MEMO.DOC") << "memo";
    std::ofstream(tree_ / "LIST.DOC") << "list";
    std::ofstream(tree_ / "LIST.TXT") << "list";
  }
  void TearDown() override {
    if (tree_.empty()) return;
    fs::remove_all(tree_);
    fs::remove(tree_.string() + ".iso");
  }
  std::unique_ptr<TmuxSession> start(const std::string& arguments,
                                     std::vector<std::string> environment = {}, int rows = 25) {
    TmuxOptions options;
    options.rows = rows;
    options.environment = std::move(environment);
    options.environment.push_back("PWK_DRIVE_K=" + tree_.string());
    return std::make_unique<TmuxSession>(pwk_command(arguments), options);
  }
  fs::path tree_;
};

TEST_F(ScreensInTerminal, UsageScreenEndsWithThePromptUnderTheSignOffLine) {
  auto session = start("");
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
  TerminalScreen screen = session->screen();
  expect_on_screen(screen,
                   {
                       {15, 4, " You forgot the command line parameters! ", 15, 5},
                       {8, 6, "You must specify a file mask or key word to search for.", 10, 4},
                       {22, 12, "PWK", 15, 4},
                       {25, 12, " D: /SUPERVISOR", 11, 4},
                       {42, 17, "start with \"L\", have a .DOC", 14, 4},
                       {4, 2, "╔", 15, 1},
                       {72, 21, "╝", 15, 1},
                   });
  EXPECT_EQ(session->row_text(24).substr(0, 8), "status 0");
  EXPECT_NE(session->row_text(23).find("Pathwhisker 2.3"), std::string::npos);
  EXPECT_EQ(screen[22][1].fg, terminal_colour(14));
}

// The options that answer or refuse before any screen: lines of text, and the shell after them.
TEST_F(ScreensInTerminal, OptionsAnswerOrRefuseWithLinesOfTextAndNoScreen) {
  const std::string unknown = " (a file pattern beginning with - is written \\-NAME)";
  struct Case {
    std::string arguments;
    int status;
    std::vector<std::string> lines;  // some of the lines written
    std::vector<std::string> environment = {};
  };
  for (const Case& c : std::vector<Case>{
           {"--help",
            0,
            {"        You forgot the command line parameters!",
             "                                  key word CASH on drive E:.)",
             "On this machine:", "More in the manual page: man pwk"}},
           {"-V", 0, {"pwk 2.3"}},
           {"--version", 0, {"pwk 2.3"}},
           {"--drives", 1, {"K: " + tree_.string(), "M: /no-such-folder", "   folder: missing"},
            {"PWK_DRIVE_M=/no-such-folder"}},
           {"--hidden", 2, {"pwk: unknown option --hidden" + unknown}},
           {"-0 --no-such /CASH", 2, {"pwk: unknown option --no-such" + unknown}},
       }) {
    SCOPED_TRACE(c.arguments);
    auto session = start(c.arguments, c.environment);
    const std::string status = "status " + std::to_string(c.status);
    ASSERT_TRUE(session->wait_for_text(status)) << session->text();
    // The lines, those scrolled off the top included, and the shell's status right after the
    // last (the cells after a line's end were never written, so they are not read back).
    for (const std::string& line : c.lines)
      EXPECT_TRUE(session->shown_or_scrolled_off(line)) << line;
    EXPECT_TRUE(session->shown_or_scrolled_off(c.lines.back() + status)) << session->text();
    // The text stands in the terminal's own colours: nothing of the screen was drawn.
    int coloured = 0;
    for (const std::vector<TerminalCell>& row : session->screen())
      for (const TerminalCell& cell : row) coloured += cell.fg != -1 || cell.bg != -1;
    EXPECT_EQ(coloured, 0) << session->text();
  }
}

TEST_F(ScreensInTerminal, CommandLineDialogsShowTheirTextsAndExitZero) {
  struct Case {
    std::string arguments;
    std::vector<std::string> environment;
    ExpectedText text;
  };
  const Case cases[] = {
      {"'*.TXT' CASH", {}, {19, 10, "Again? ", 15, 0}},
      {"/A", {}, {17, 10, "The search string must be at least two (2)", 15, 4}},
      {"D:", {}, {17, 10, "You,", 15, 0}},
      {"Q:X", {}, {21, 10, "I find accessing drive ", 15, 4}},
      {"Q:X", {"PWK_DRIVE_Q=/nonexistent/pwk"}, {27, 10, "Media not ready.", 15, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    auto session = start(c.arguments, c.environment);
    ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
    expect_on_screen(session->screen(), {c.text});
    EXPECT_EQ(session->row_text(24).substr(0, 8), "status 0");
  }
}

TEST_F(ScreensInTerminal, MainScreenListsPausesAndEndsOnAKey) {
  auto session = start("'k:*.TXT'");
  ASSERT_TRUE(session->wait_for_text("Hit the space bar to continue or CTRL-C to exit."))
      << session->text();
  TerminalScreen screen = session->screen();
  expect_on_screen(screen, {
                               {22, 3, " The Pathwhisker - 086 Version 2.3 ", 14, 5},
                               {7, 5, "Drive     = ", 11, 1},
                               {19, 5, "k:", 10, 1},
                               {19, 7, "\\*.TXT", 10, 1},
                               {51, 5, "\"\"", 10, 1},
                               {6, 9, "╔", 11, 5},
                               {3, 2, "╔", 15, 4},
                               {8, 10, "k:\\F01.TXT", 15, 0},
                               {8, 19, "k:\\F10.TXT", 15, 0},
                               {8, 20, "Hit the space bar to continue or CTRL-C to exit.", 10, 0},
                           });
  EXPECT_EQ(screen[0][0].bg, terminal_colour(2));  // the green screen around the frame
  session->send_keys({"Space"});
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  EXPECT_EQ(screen_text(session->screen(), 8, 19, 15), "k:\\LIST.TXT    ");
  // The arrows move between two looks at the bottom row.
  std::string first = session->row_text(25);
  EXPECT_TRUE(session->wait_until(
      [&](const TerminalScreen& now) { return screen_text(now, 1, 25, 80) != first; }));
  session->send_keys({"x"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
  EXPECT_NE(session->row_text(24).find(" Press any key to Exit. "), std::string::npos);
  EXPECT_EQ(session->row_text(25).substr(0, 8), "status 0");
  // The row the screen scrolled up to is blank on Black, beyond what the shell wrote on it.
  screen = session->screen();
  for (int column = 9; column <= 80; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(screen[24][column - 1].glyph, " ");
    EXPECT_EQ(screen[24][column - 1].bg, terminal_colour(0));
  }
}

// A CD image as drive D: in a real terminal: its files by their 8.3 paths, and the panel's
// figures its size with nothing free.
TEST_F(ScreensInTerminal, CdImageShowsItsDosPathsAndItsSize) {
  const fs::path image = tree_.string() + ".iso";
  const std::string make = "genisoimage -quiet -J -R -o '" + image.string() + "' '" +
                           tree_.string() + "' 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "genisoimage cannot make a CD image here";
  auto session = start("'D:*.*'", {"PWK_DRIVE_D=" + image.string()});
  ASSERT_TRUE(session->wait_for_text("Hit the space bar to continue or CTRL-C to exit."))
      << session->text();
  char size[32];
  std::snprintf(size, sizeof size, "%9lld", static_cast<long long>(fs::file_size(image)));
  expect_on_screen(session->screen(), {
                                          {6, 22, "Disk free =         0", 11, 1},
                                          {6, 23, std::string("Disk size = ") + size, 11, 1},
                                          {19, 5, "D:", 10, 1},
                                          {8, 10, "D:\\F01.TXT", 15, 0},
                                          {8, 19, "D:\\F10.TXT", 15, 0},
                                      });
  session->send_keys({"C-c"});
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  session->send_keys({"x"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
}

// NO_COLOR set and not empty: the same screen in the terminal's own colours, a bright colour as
// bold and any background but Black as reverse; set but empty, it changes nothing.
TEST_F(ScreensInTerminal, NoColorDrawsTheSameScreenWithoutColours) {
  auto plain = start("'K:*.TXT'", {"NO_COLOR=1"});
  auto coloured = start("'K:*.TXT'", {"NO_COLOR="});
  for (auto* session : {plain.get(), coloured.get()})
    ASSERT_TRUE(session->wait_for_text("Hit the space bar to continue")) << session->text();
  // Row by row the same, the disk figures aside (the disk may change between the runs).
  for (int row = 1; row <= 25; ++row)
    if (row != 21 && row != 22) {
      EXPECT_EQ(plain->row_text(row), coloured->row_text(row)) << row;
    }
  const TerminalScreen screen = plain->screen();
  for (const std::vector<TerminalCell>& row : screen)
    for (const TerminalCell& cell : row) ASSERT_TRUE(cell.fg == -1 && cell.bg == -1);
  struct Look {
    int column, row;
    bool bold, reverse;
  };
  for (const Look& look : {
           Look{1, 1, false, true},   // the green background
           Look{3, 2, true, true},    // the frame, White on Red
           Look{22, 3, true, true},   // the title, Yellow on Magenta
           Look{8, 10, true, false},  // a result line, White on Black
           Look{8, 20, true, false},  // the pause prompt, LightGreen on Black
       }) {
    SCOPED_TRACE(std::to_string(look.column) + "," + std::to_string(look.row));
    const TerminalCell& cell = screen[look.row - 1][look.column - 1];
    EXPECT_EQ(cell.bold, look.bold);
    EXPECT_EQ(cell.reverse, look.reverse);
  }
  EXPECT_EQ(coloured->screen()[0][0].bg, terminal_colour(2));
}

// With the keyboard's input at its end no key can come: at a pause or on the end screen the
// program ends as a key on the end screen ends it, the picture one row up and the shell's
// prompt on the blank row under it.
TEST_F(ScreensInTerminal, EndOfKeyboardInputLeavesTheShellUnderThePicture) {
  struct Case {
    std::string arguments, last_text;
    int last_text_row;  // after the scroll
  };
  for (const Case& c : {Case{"'K:*.TXT' </dev/null", "Hit the space bar to continue", 19},
                        Case{"'K:L*.DOC' </dev/null", " Press any key to Exit. ", 24}}) {
    SCOPED_TRACE(c.arguments);
    auto session = start(c.arguments);
    ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
    EXPECT_NE(session->row_text(c.last_text_row).find(c.last_text), std::string::npos)
        << session->text();
    EXPECT_EQ(screen_text(session->screen(), 3, 23, 1), "╚");
    EXPECT_EQ(session->row_text(25).substr(0, 8), "status 0");
    TerminalScreen screen = session->screen();
    for (int column = 9; column <= 80; ++column) {
      SCOPED_TRACE(column);
      EXPECT_EQ(screen[24][column - 1].glyph, " ");
      EXPECT_EQ(screen[24][column - 1].bg, terminal_colour(0));
    }
  }
}

TEST_F(ScreensInTerminal, ShrunkTooSmallOnTheEndScreenTheShellCarriesOnUnderTheNotice) {
  auto session = start("'K:L*.DOC'");
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  session->resize(60, 20);
  ASSERT_TRUE(session->wait_for_text("80x24 (this one is 60x20)")) << session->text();
  session->send_keys({"x"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
  EXPECT_NE(session->row_text(1).find("80x24 (this one is 60x20)"), std::string::npos)
      << session->text();
  EXPECT_EQ(session->row_text(2).substr(0, 8), "status 0") << session->text();
}

TEST_F(ScreensInTerminal, CtrlCAtThePauseEndsOnTheAbortedLine) {
  auto session = start("'K:*.TXT'");
  ASSERT_TRUE(session->wait_for_text("Hit the space bar")) << session->text();
  session->send_keys({"C-c"});
  ASSERT_TRUE(session->wait_for_text("Aborted per user request.")) << session->text();
  expect_on_screen(session->screen(), {{25, 9, " * ", 10, 0, true},
                                       {28, 9, "Aborted per user request.", 15, 0},
                                       {53, 9, " * ", 10, 0, true}});
  session->send_keys({"Enter"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
}

TEST_F(ScreensInTerminal, TwoSlashesAskForTheKeywordAndSearchForIt) {
  auto session = start("'K:*.TXT' //");
  ASSERT_TRUE(session->wait_for_text("Enter search string to find -> ")) << session->text();
  expect_on_screen(session->screen(),
                   {{16, 12, "Enter search string to find -> ", 15, 1}, {13, 10, "╔", 15, 4}});
  EXPECT_EQ(session->pane_value("#{cursor_flag}"), "1");
  session->send_keys({"c", "a", "s", "h", "Enter"});
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  expect_on_screen(session->screen(), {{51, 5, "\"cash\"", 10, 1}, {8, 10, "K:\\F07.TXT", 15, 0}});
  EXPECT_EQ(screen_text(session->screen(), 8, 11, 10), std::string(10, ' '));
  session->send_keys({"Space"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
}

// The number after the highest file descriptor `pid` has open.
int descriptors_in_use(int pid) {
  int highest = -1;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  return highest + 1;
}

TEST_F(ScreensInTerminal, KeypadEnterEndsTheCriticalFileDialog) {
  // With no descriptor left for the file its open fails, which shows the dialog. While pwk waits
  // at the keyword prompt its limit is lowered to the descriptors it holds and a few spare for
  // the walk: as few as leave it its directories but not the file.
  for (int spare = 0; spare <= 6; ++spare) {
    SCOPED_TRACE(spare);
    auto session = start("'K:F07.TXT' //");
    ASSERT_TRUE(session->wait_for_text("Enter search string to find -> ")) << session->text();
    std::vector<int> children = session->command_children();
    ASSERT_EQ(children.size(), 1u);
    rlimit limit{};
    ASSERT_EQ(prlimit(children[0], RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = static_cast<rlim_t>(descriptors_in_use(children[0]) + spare);
    ASSERT_EQ(prlimit(children[0], RLIMIT_NOFILE, &limit, nullptr), 0);
    session->send_keys({"c", "a", "s", "h", "Enter"});
    std::string shown;
    ASSERT_TRUE(session->wait_until([&](const TerminalScreen& screen) {
      shown.clear();
      for (int row = 1; row <= 25; ++row) shown += screen_text(screen, 1, row, 80);
      return shown.find("is critically") != std::string::npos ||
             shown.find("Press any key to Exit.") != std::string::npos ||
             shown.find("status ") != std::string::npos;  // too few even for the drive
    })) << session->text();
    if (shown.find("The file F07.TXT on drive K: is critically") == std::string::npos) continue;
    // The folders the walk comes to after the file cannot be opened either then: each is told
    // of in the same dialog, which ENTER ends as well.
    std::string key = "KPEnter";
    for (int dialogs = 0; shown.find("Press any key to Exit.") == std::string::npos; ++dialogs) {
      ASSERT_LT(dialogs, 10) << session->text();
      const std::string before = shown;
      session->send_keys({key});
      key = "Enter";
      ASSERT_TRUE(session->wait_until([&](const TerminalScreen& screen) {
        shown.clear();
        for (int row = 1; row <= 25; ++row) shown += screen_text(screen, 1, row, 80);
        return shown != before && (shown.find("is critically") != std::string::npos ||
                                   shown.find("Press any key to Exit.") != std::string::npos);
      })) << session->text();
    }
    EXPECT_EQ(session->text().find("is critically"), std::string::npos) << session->text();
    session->send_keys({"Space"});
    ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
    return;
  }
  // So in the sanitized build: its check of virtual calls takes a descriptor of its own (a pipe)
  // and fails before the open of the file does.
  GTEST_SKIP() << "no limit of open files let pwk walk to the file but not open it (in the "
                  "sanitized build the sanitizer's own checks run out of descriptors first)";
}

TEST_F(ScreensInTerminal, MaskListsExactlyTheMatchingFilesInOrder) {
  auto session = start("'K:L*.DOC'");
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  TerminalScreen screen = session->screen();
  EXPECT_EQ(screen_text(screen, 8, 10, 20), "K:\\LETTERS\\LOAN.DOC ");
  EXPECT_EQ(screen_text(screen, 8, 11, 20), "K:\\LIST.DOC         ");
  EXPECT_EQ(screen_text(screen, 8, 12, 20), std::string(20, ' '));
  session->send_keys({"Space"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
}

// A floppy image beside the folders, searched as one of them: its files at its place, by the DOS
// path through the image's name.
TEST_F(ScreensInTerminal, ImagesAreSearchedAsFoldersAtTheirPlace) {
  if (!missing_image_tools().empty()) GTEST_SKIP() << "mtools is not installed";
  const std::string image = (tree_ / "DISK07.IMG").string();
  must_run({"mformat", "-C", "-f", "1440", "-i", image, "::"});
  must_run({"mmd", "-i", image, "::/LETTERS"});
  must_run({"mcopy", "-i", image, (tree_ / "LETTERS" / "LOAN.DOC").string(), "::/LETTERS/"});
  auto session = start("--images 'K:*.DOC' /CASH");
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  TerminalScreen screen = session->screen();
  EXPECT_EQ(screen_text(screen, 8, 10, 34), "K:\\DISK07.IMG\\LETTERS\\LOAN.DOC    ");
  EXPECT_EQ(screen_text(screen, 8, 11, 34), "K:\\LETTERS\\LOAN.DOC" + std::string(15, ' '));
  EXPECT_EQ(screen_text(screen, 8, 12, 34), std::string(34, ' '));
  session->send_keys({"Space"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
}

// The same run in an 80x25 and an 80x24 pane, each step sent to both.
struct Step {
  std::vector<std::string> keys;
  std::string shown;  // waited for in both panes before they are compared
  // The row of the end screen's arrows (of the 80x25 pane), which stand as they were when the
  // pane got its key: 25 while they move, 24 once the screen has scrolled at the end.
  int arrows_row = 0;
};
constexpr int kArrowsMoving = 25;
constexpr int kArrowsScrolled = 24;
struct PaneRun {
  std::string name, arguments;
  std::vector<Step> steps;
};

bool same_cell(const TerminalCell& a, const TerminalCell& b) {
  return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.blink == b.blink && a.reverse == b.reverse;
}

// The free space of the drive may change between the two runs: its digits are not compared.
void hide_disk_free(TerminalScreen& screen) {
  const std::string label = "Disk free = ";
  for (std::vector<TerminalCell>& row : screen) {
    std::string text;
    for (const TerminalCell& cell : row) text += cell.glyph.size() == 1 ? cell.glyph : "?";
    size_t at = text.find(label);
    if (at == std::string::npos) continue;
    for (size_t x = at + label.size(); x < 40; ++x) row[x].glyph = "#";
  }
}

// How the short pane fails to show rows 2 to 25 of the full one, cell by cell, with its cursor
// one row higher; empty when it shows them. The arrows' columns of `arrows_row` are left out.
std::string rows_two_to_twenty_five_differ(TmuxSession& full, TmuxSession& short_pane,
                                           int arrows_row) {
  TerminalScreen whole = full.screen(), shown = short_pane.screen();
  if (whole.size() != 25u || shown.size() != 24u) {
    return "the panes have " + std::to_string(whole.size()) + " and " +
           std::to_string(shown.size()) + " rows";
  }
  hide_disk_free(whole);
  hide_disk_free(shown);
  int differences = 0;
  std::string first;
  for (int row = 2; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      bool arrow = (column >= 8 && column <= 27) || (column >= 52 && column <= 71);
      if (row == arrows_row && arrow) continue;
      const TerminalCell& want = whole[row - 1][column - 1];
      const TerminalCell& got = shown[row - 2][column - 1];
      if (same_cell(want, got)) continue;
      if (differences++ == 0)
        first = "first at column " + std::to_string(column) + ", row " + std::to_string(row) +
                ": \"" + want.glyph + "\" " + std::to_string(want.fg) + "/" +
                std::to_string(want.bg) + " shown as \"" + got.glyph + "\" " +
                std::to_string(got.fg) + "/" + std::to_string(got.bg);
    }
  if (differences > 0) {
    return std::to_string(differences) + " cells differ, " + first + "\n" + full.text() +
           short_pane.text();
  }
  if (arrows_row == kArrowsMoving) return "";  // the cursor moves with the arrows
  const std::string full_cursor =
      full.pane_value("#{cursor_flag} #{cursor_x}") + " " +
      std::to_string(std::max(std::stoi(full.pane_value("#{cursor_y}")) - 1, 0));
  const std::string short_cursor = short_pane.pane_value("#{cursor_flag} #{cursor_x}") + " " +
                                   short_pane.pane_value("#{cursor_y}");
  if (short_cursor != full_cursor) {
    return "the cursor (shown, column, row) is " + short_cursor + " in the short pane, not " +
           full_cursor;
  }
  return "";
}

// Each pane is read at a moment of its own, and the program in one may have drawn a step that
// the other is still to draw: the end screen writes its prompt a moment after the text of its
// first lines. So the panes are read again until they agree, for as long as a text is waited
// for; what they must agree on is the same whenever they are read.
void expect_rows_two_to_twenty_five(TmuxSession& full, TmuxSession& short_pane, int arrows_row) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::string difference;
  while (!(difference = rows_two_to_twenty_five_differ(full, short_pane, arrows_row)).empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(difference, "");
}

TEST_F(ScreensInTerminal, TwentyFourRowsShowRowsTwoToTwentyFiveOfEveryScreen) {
  const PaneRun runs[] = {
      {"usage screen", "", {{{}, "status 0"}}},
      {"dialog", "'*.TXT' CASH", {{{}, "status 0"}}},
      {"keyword prompt",
       "'K:*.TXT' //",
       {{{}, "Enter search string to find -> "},
        {{"c", "a", "s", "h", "KPEnter"}, "Press any key to Exit.", kArrowsMoving},
        {{"x"}, "status 0", kArrowsScrolled}}},
      {"pause and end screen",
       "'K:*.TXT'",
       {{{}, "Hit the space bar to continue or CTRL-C to exit."},
        {{"Space"}, "Press any key to Exit.", kArrowsMoving},
        {{"Space"}, "status 0", kArrowsScrolled}}},
      {"aborted end screen",
       "'K:*.TXT'",
       {{{}, "Hit the space bar"}, {{"C-c"}, "Aborted per user request.", kArrowsMoving}}},
  };
  for (const PaneRun& run : runs) {
    SCOPED_TRACE(run.name);
    auto full = start(run.arguments);
    auto short_pane = start(run.arguments, {}, 24);
    for (const Step& step : run.steps) {
      SCOPED_TRACE(step.shown);
      if (!step.keys.empty()) {
        full->send_keys(step.keys);
        short_pane->send_keys(step.keys);
      }
      ASSERT_TRUE(full->wait_for_text(step.shown)) << full->text();
      ASSERT_TRUE(short_pane->wait_for_text(step.shown)) << short_pane->text();
      expect_rows_two_to_twenty_five(*full, *short_pane, step.arrows_row);
    }
  }
}

TEST_F(ScreensInTerminal, ResizedToTwentyFourRowsAndBackTheScreenStaysWhole) {
  auto session = start("'K:*.TXT'");
  ASSERT_TRUE(session->wait_for_text("Hit the space bar")) << session->text();
  const TerminalScreen before = session->screen();
  auto rows_match = [&](int first_row) {
    return [&before, first_row](const TerminalScreen& now) {
      if (now.size() != static_cast<size_t>(26 - first_row)) return false;
      for (int row = first_row; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
          if (!same_cell(before[row - 1][column - 1], now[row - first_row][column - 1]))
            return false;
      return true;
    };
  };
  session->resize(80, 24);
  EXPECT_TRUE(session->wait_until(rows_match(2))) << session->text();
  session->resize(80, 25);
  EXPECT_TRUE(session->wait_until(rows_match(1))) << session->text();
  session->resize(80, 24);
  EXPECT_TRUE(session->wait_until(rows_match(2))) << session->text();
  session->send_keys({"Space"});
  ASSERT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
  session->send_keys({"x"});
  ASSERT_TRUE(session->wait_for_text("status 0")) << session->text();
  EXPECT_NE(session->row_text(23).find(" Press any key to Exit. "), std::string::npos);
  EXPECT_EQ(session->row_text(24).substr(0, 8), "status 0");
}

}  // namespace
}  // namespace pwk::testing
