/*
 * Runs the fixed screens against a headless console and an in-memory DOS and compares the cells,
 * beeps, window, attribute and cursor they leave with written-out expectations. A table of cases
 * feeds one parameterised test, which queues the keys, shows the screen, catches the program's end
 * and then checks the picture. Further tests cover the information panel and the critical-file
 * dialog with unusual figures, patterns and names. They share a fixture that installs both fakes
 * and sets the saved break flag. Expected positions are absolute and count from 1, while the
 * drawing code works relative to the active window.
 */
#include "ui/screens.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

#include "base/run_state.h"
#include "platform/console/console.h"
#include "ui/box.h"
#include "ui/screen_testing.h"

namespace pwk {
namespace {

// The list is the same wherever the two beeps fall during the drawing, so their moment has to be
// checked from the pictures taken at the tones.
const std::vector<std::string> kTwoBeeps = {"tone 500Hz 50ms", "pause 70ms", "tone 500Hz 50ms"};

// A text expected on the screen: absolute column and row, attribute, and the text.
struct Shown {
  int column, row;
  // Background in the high four bits, foreground in the low four: 0x4F is white (15) on red (4).
  uint8_t attribute;
  std::string text;
};

// The corners are those of the frame itself. Inside it, one blank column at each side still has
// the frame's attribute, and the rest has `inner`.
struct Box {
  int x1, y1, x2, y2;
  uint8_t frame, inner;  // attributes
};

// When a dialog's beeps sound, seen on the screen.
enum class FirstBeep { kNone, kBeforeBox, kAfterHeadline };
// The critical-file dialog has kNone although it beeps twice: it draws no sign-off line to measure
// the second beep against.
enum class SecondBeep { kNone, kBeforeSignOff, kAfterSignOff };

struct ScreenCase {
  std::string name;
  std::function<void()> show;
  std::string keys;  // the keys the screen reads
  Box box;
  // The order matters to the beep checks: the headline comes first, a text drawn after it second,
  // and the sign-off line, where there is one, last.
  std::vector<Shown> texts;
  std::vector<std::string> sounds;
  FirstBeep first_beep;
  SecondBeep second_beep;
  // True when `show` is expected to leave by throwing ProgramEnd instead of returning.
  bool ends_program;
  // What it leaves behind: the window, the attribute and the cursor (absolute).
  WindowCorners window;
  uint8_t attribute;
  std::pair<int, int> cursor;
};

// GoogleTest finds this by the argument's namespace and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr uint8_t kWhiteOnRed = 0x4F, kWhiteOnBlue = 0x1F, kWhiteOnBlack = 0x0F;
constexpr uint8_t kYellowOnBlack = 0x0E, kYellowOnMagenta = 0x5E;
// Dialogs with a sign-off line open this window before writing it and leave it active.
const WindowCorners kWholeScreen{1, 1, 80, 25};
// `sign_off_line` is initialised from a constant, so it already has its value when this string is
// built during start-up.
const std::string kSignOff(sign_off_line);
// The lower-case letter must still lead to drive D's figures: raised to 'D', it gives 68 - 64 = 4.
const BoundedString<2> kDrive("d:");  // shown as typed

Shown sign_off_under_dialog() {
  return {2, 23, kYellowOnBlack, kSignOff};
}

// Expected positions are the drawing code's own, moved by the window's corner. The main box 3,2 to
// 78,24 leaves the window 5,3 to 76,23, so the title written at 18,1 stands at 5 + 18 - 1 = 22,
// row 3, and the sign-off at 35,21 stands at 39,23.
std::vector<ScreenCase> screen_cases() {
  // The SearchInfo case copies this and the keyword into its lambda, because the lambda runs after
  // this function has returned.
  const FileSpec file_spec("\\REPORTS\\*.TXT");
  const Keyword keyword("CASH");
  return {
      {"MainScreen",
       [] { draw_main_screen(); },
       "",
       {3, 2, 78, 24, kWhiteOnRed, 0x13},
       {{22, 3, kYellowOnMagenta, " The Pathwhisker - 086 Version 2.3 "},
        {39, 23, kYellowOnMagenta, " " + kSignOff}},
       {},
       FirstBeep::kNone,
       SecondBeep::kNone,
       false,
       {5, 3, 76, 23},
       kYellowOnMagenta,
       {39 + 1 + static_cast<int>(kSignOff.size()), 23}},
      {"SearchInfo",
       [=] {
         // The panel neither clears nor opens a window; its positions count from the corner of the
         // window that the main screen leaves active.
         draw_main_screen();
         show_search_info(kDrive, file_spec, keyword);
       },
       "",
       {3, 2, 78, 24, kWhiteOnRed, 0x13},
       {{22, 3, kYellowOnMagenta, " The Pathwhisker - 086 Version 2.3 "},
        {39, 23, kYellowOnMagenta, " " + kSignOff},
        {6, 22, 0x1B, "Disk free = "},
        {18, 22, 0x1B, "  1234567"},
        {6, 23, 0x1B, "Disk size = "},
        {18, 23, 0x1B, "987654321"},
        {7, 5, 0x1B, "Drive     = "},
        {19, 5, 0x1A, "d:"},
        {7, 7, 0x1B, "Filename  = "},
        {19, 7, 0x1A, "\\REPORTS\\*.TXT"},
        {37, 5, 0x1B, "Search word = "},
        {51, 5, 0x1A, "\"CASH\""}},
       {},
       FirstBeep::kNone,
       SecondBeep::kNone,
       false,
       {5, 3, 76, 23},
       0x1A,
       {57, 5}},
      {"Usage",
       [] { show_usage(); },
       "",
       {4, 2, 72, 21, kWhiteOnBlue, kWhiteOnRed},
       {{15, 4, 0x5F, " You forgot the command line parameters! "},
        {8, 6, 0x4A, "You must specify a file mask or key word to search for."},
        {8, 8, 0x4A, "For example:"},
        {20, 8, 0x4F, "  PWK"},
        {25, 8, 0x4B, " LOSTFILE.*"},
        {20, 10, 0x40, "OR"},
        {22, 12, 0x4F, "PWK"},
        {25, 12, 0x4B, " D: /SUPERVISOR"},
        {20, 14, 0x40, "OR"},
        {22, 16, 0x4F, "PWK"},
        {25, 16, 0x4B, " E:L*.DOC /CASH"},
        {41, 8, 0x4E, "(List the location of"},
        {42, 9, 0x4E, "files with the name"},
        {42, 10, 0x4E, "LOSTFILE and any extension.)"},
        {41, 12, 0x4E, "(List all the files that"},
        {42, 13, 0x4E, "contain the key word"},
        {42, 14, 0x4E, "SUPERVISOR on drive D:.)"},
        {41, 16, 0x4E, "(List all the files that"},
        {42, 17, 0x4E, "start with \"L\", have a .DOC"},
        {42, 18, 0x4E, "extension, and contain the"},
        {42, 19, 0x4E, "key word CASH on drive E:.)"},
        sign_off_under_dialog()},
       kTwoBeeps,
       FirstBeep::kAfterHeadline,
       SecondBeep::kBeforeSignOff,
       true,
       kWholeScreen,
       kYellowOnBlack,
       {1, 24}},
      {"DriveUnreachable",
       [] { show_drive_unreachable(kDrive); },
       "",
       {13, 8, 62, 16, kWhiteOnBlue, kWhiteOnRed},
       {{21, 10, kWhiteOnRed, "I find accessing drive "},
        {44, 10, 0x4E, "d:"},
        {46, 10, kWhiteOnRed, " to be an"},
        {17, 12, kWhiteOnRed, "insurmountable task.  Please check your"},
        {17, 14, kWhiteOnRed, "typing and system configuration."},
        sign_off_under_dialog()},
       kTwoBeeps,
       FirstBeep::kBeforeBox,
       SecondBeep::kAfterSignOff,
       false,
       kWholeScreen,
       kYellowOnBlack,
       {1, 24}},
      {"MediaNotReady",
       [] { show_media_not_ready(); },
       "",
       {13, 8, 67, 16, kWhiteOnBlue, kWhiteOnRed},
       {{27, 10, kWhiteOnRed, "Media not ready."},
        {17, 12, kWhiteOnRed, "The drive specified was not ready to be read."},
        {17, 14, kWhiteOnRed, "Please check the drive and rerun PWK."},
        sign_off_under_dialog()},
       kTwoBeeps,
       FirstBeep::kBeforeBox,
       SecondBeep::kBeforeSignOff,
       false,
       kWholeScreen,
       kYellowOnBlack,
       {1, 24}},
      {"KeywordTooShort",
       [] { show_keyword_too_short(); },
       "",
       {13, 8, 67, 16, kWhiteOnBlue, kWhiteOnRed},
       {{17, 10, kWhiteOnRed, "The search string must be at least two (2)"},
        {17, 12, kWhiteOnRed, "characters in length.  Please rerun PWK with"},
        {17, 14, kWhiteOnRed, "a longer search string."},
        sign_off_under_dialog()},
       kTwoBeeps,
       FirstBeep::kBeforeBox,
       SecondBeep::kBeforeSignOff,
       true,
       kWholeScreen,
       kYellowOnBlack,
       {1, 24}},
      {"BadMask",
       [] { show_bad_mask(); },
       "",
       {13, 8, 67, 16, kWhiteOnBlue, kWhiteOnRed},
       {{17, 10, kWhiteOnBlack, "You,"},
        {21, 10, kWhiteOnRed, " yes you (the one hacking at the keyboard)."},
        {17, 12, kWhiteOnRed, "You failed to specify a file mask or similarly"},
        {17, 14, kWhiteOnRed, "flubbed up the command line parameters."},
        sign_off_under_dialog()},
       kTwoBeeps,
       FirstBeep::kBeforeBox,
       SecondBeep::kBeforeSignOff,
       true,
       kWholeScreen,
       kYellowOnBlack,
       {1, 24}},
      {"MissingSlash",
       [] { show_missing_slash(); },
       "",
       {15, 8, 65, 18, kWhiteOnBlue, kWhiteOnRed},
       {{19, 10, kWhiteOnBlack, "Again? "},
        {26, 10, kWhiteOnRed, " How many times are you going to read"},
        {19, 12, kWhiteOnRed, "this screen, anyway?  You failed to put a"},
        {19, 14, kWhiteOnRed, "slash before the key word or similarly"},
        {19, 16, kWhiteOnRed, "flubbed up the command line parameters."},
        sign_off_under_dialog()},
       kTwoBeeps,
       FirstBeep::kBeforeBox,
       SecondBeep::kBeforeSignOff,
       true,
       kWholeScreen,
       kYellowOnBlack,
       {1, 24}},
      // Read at ENTER, before the dialog is wiped; the keys before it are passed over.
      {"CriticalFile",
       [] { show_critical_file("LOAN.DOC", kDrive); },
       "x\r",
       {13, 10, 68, 20, kWhiteOnBlue, kWhiteOnRed},
       {{17, 12, kWhiteOnRed, "The file "},
        {26, 12, 0x4A, "LOAN.DOC"},
        {34, 12, kWhiteOnRed, " on drive "},
        {44, 12, 0x4A, "d:"},
        {46, 12, kWhiteOnRed, " is critically"},
        {17, 14, kWhiteOnRed, "corrupted and cannot be read.  It is imperative"},
        {17, 16, kWhiteOnRed, "that you examine your disk media ASAP."},
        {29, 19, 0x4A, "Press ENTER to continue."}},
       kTwoBeeps,
       FirstBeep::kBeforeBox,
       SecondBeep::kNone,
       false,
       {8, 10, 73, 20},
       kWhiteOnBlack,
       {8, 10}},
  };
}

// GoogleTest builds a new fixture object for each test, so the recorded sounds, pictures and disk
// calls start empty. `run_state` is global and outlives the test, hence its reset in SetUp.
class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    run_state.saved_break = false;  // as start-up found it
    install_console(&console);
    install_dos(&dos);
    dos.add_drive('D');
    // Free space first, then size. Printed nine wide, 1234567 gets two leading blanks and
    // 987654321 fills the field exactly.
    dos.set_disk_figures('D', 1234567, 987654321);
  }
  BeepWatchingConsole console;
  ScreenTestDos dos;
};

class ScreenTest : public ScreenFixture, public ::testing::WithParamInterface<ScreenCase> {};

// Looks only for the upper left corner glyph, 0xC9 in code page 437, which is enough to tell
// whether the frame was there yet. The cell array counts from 0, hence the - 1.
bool box_drawn(const ScreenImage& s, const Box& box) {
  return s.cells[box.y1 - 1][box.x1 - 1].glyph == 0xC9;
}

// Uses the text's byte count as its cell count, so the expected text must be plain ASCII.
bool shown_on(const ScreenImage& s, const Shown& text) {
  return screen_text_at(s, text.column, text.row, static_cast<int>(text.text.size())) == text.text;
}

TEST_P(ScreenTest, ShowsEveryTextInItsColoursInsideItsFrame) {
  const ScreenCase& c = GetParam();
  // Queued before the screen is shown, because a dialog that waits for ENTER reads its keys inside
  // the call.
  console.press(c.keys);
  bool ended = false;
  try {
    c.show();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
    ended = true;
  }
  EXPECT_EQ(ended, c.ends_program);
  // A dialog that waits for a key wipes itself before returning, so its picture is the one kept at
  // the last key read. Screens that read no key are judged by what is on the screen now.
  const ScreenImage& s = console.screens_at_key_reads().empty()
                             ? screen_image()
                             : console.screens_at_key_reads().back();

  // Every expected text cell by cell; every other cell of the inner area blank.
  std::map<std::pair<int, int>, uint8_t> expected;  // (column, row) -> attribute
  for (const Shown& text : c.texts) {
    EXPECT_TRUE(shown_on(s, text))
        << "at " << text.column << "," << text.row << ": "
        << screen_text_at(s, text.column, text.row, static_cast<int>(text.text.size()));
    for (std::size_t i = 0; i < text.text.size(); ++i) {
      const int column = text.column + static_cast<int>(i);
      EXPECT_EQ(s.cells[text.row - 1][column - 1].attribute, text.attribute)
          << "at " << column << "," << text.row;
      // Remembers the cell as accounted for, so that the sweep below demands a blank everywhere
      // else and a stray or misplaced character fails the test.
      expected[{column, text.row}] = text.attribute;
    }
  }
  const Box& b = c.box;
  for (int y = b.y1 + 1; y <= b.y2 - 1; ++y) {
    // For a box from column 13 to 62 this covers 15 to 60; columns 14 and 61 have the frame's
    // attribute and are checked with the frame.
    for (int x = b.x1 + 2; x <= b.x2 - 2; ++x) {
      if (expected.count({x, y})) continue;
      EXPECT_EQ(s.cells[y - 1][x - 1], (Cell{' ', b.inner})) << "at " << x << "," << y;
    }
  }
  // The frame and the blank column inside each side.
  EXPECT_EQ(screen_text_at(s, b.x1, b.y1, 1), "╔");
  EXPECT_EQ(screen_text_at(s, b.x2, b.y1, 1), "╗");
  EXPECT_EQ(screen_text_at(s, b.x1, b.y2, 1), "╚");
  EXPECT_EQ(screen_text_at(s, b.x2, b.y2, 1), "╝");
  for (int x = b.x1 + 1; x < b.x2; ++x) {
    EXPECT_EQ(screen_text_at(s, x, b.y1, 1), "═") << x;
    EXPECT_EQ(screen_text_at(s, x, b.y2, 1), "═") << x;
  }
  for (int y = b.y1; y <= b.y2; ++y) {
    for (int x : {b.x1, b.x2}) EXPECT_EQ(s.cells[y - 1][x - 1].attribute, b.frame) << x << "," << y;
    // The corner rows have their own glyphs, checked above; only their attribute is tested in this
    // loop.
    if (y == b.y1 || y == b.y2) continue;
    EXPECT_EQ(screen_text_at(s, b.x1, y, 1), "║") << y;
    EXPECT_EQ(screen_text_at(s, b.x2, y, 1), "║") << y;
    // The index counts from 0, so `b.x1` is the column just right of the left side, and `b.x2 - 2`
    // below is the one just left of the right side.
    EXPECT_EQ(s.cells[y - 1][b.x1], (Cell{' ', b.frame})) << y;
    EXPECT_EQ(s.cells[y - 1][b.x2 - 2], (Cell{' ', b.frame})) << y;
  }

  // The beeps, and what stood on the screen when each sounded.
  EXPECT_EQ(console.sounds(), c.sounds);
  if (c.sounds.size() == kTwoBeeps.size()) {
    // An assertion that stops the test, because the two pictures are indexed next.
    ASSERT_EQ(console.screens_at_tones.size(), 2u);
    const ScreenImage& first = console.screens_at_tones[0];
    // Checked both ways: with kBeforeBox the corner must not be there yet at the first tone, with
    // kAfterHeadline it must.
    EXPECT_EQ(box_drawn(first, b), c.first_beep == FirstBeep::kAfterHeadline);
    if (c.first_beep == FirstBeep::kAfterHeadline) {
      EXPECT_TRUE(shown_on(first, c.texts[0]));
      // The second text still missing proves that the beep came straight after the headline and
      // not after the whole dialog.
      EXPECT_FALSE(shown_on(first, c.texts[1]));
    }
    const ScreenImage& second = console.screens_at_tones[1];
    // Where a sign-off line ends the list, this is the dialog's own last text; the second beep
    // must not sound before it is drawn.
    EXPECT_TRUE(shown_on(second, c.texts[c.texts.size() - 2]));
    if (c.second_beep != SecondBeep::kNone) {
      EXPECT_EQ(shown_on(second, sign_off_under_dialog()),
                c.second_beep == SecondBeep::kAfterSignOff);
    }
  }

  // What it leaves behind.
  EXPECT_EQ(text_attribute(), c.attribute);
  // Read from the screen image because `cursor_column` and `cursor_row` count from the active
  // window's corner, while the expected cursor is absolute.
  EXPECT_EQ(screen_image().cursor_column, c.cursor.first);
  EXPECT_EQ(screen_image().cursor_row, c.cursor.second);
  EXPECT_EQ(active_window(), c.window);
  if (c.ends_program) {
    EXPECT_TRUE(screen_image().cursor_visible());
    // Exactly one call, carrying the flag saved in SetUp; a second restore would fail here too.
    EXPECT_EQ(dos.ctrl_break_calls(), std::vector<bool>{false});  // as RunState found it
  }
}

// The case name becomes part of the test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenTest, ::testing::ValuesIn(screen_cases()),
                         [](const auto& info) { return info.param.name; });

class PanelTest : public ScreenFixture {};

// Drive E is 69 - 64 = 5. The fake DOS records each request before answering it, so the test needs
// no figures for that drive.
TEST_F(PanelTest, AsksForTheDiskFiguresOfTheSearchDriveOnceEach) {
  draw_main_screen();
  show_search_info(BoundedString<2>("e:"), FileSpec("\\*.*"), Keyword());
  EXPECT_EQ(dos.disk_calls, (std::vector<std::string>{"disk_free 5", "disk_size 5"}));
}

TEST_F(PanelTest, EmptySearchWordShowsTwoQuotes) {
  draw_main_screen();
  show_search_info(kDrive, FileSpec("\\*.*"), Keyword());
  // The label takes 14 cells from column 37, so the quotes stand at 51 and 52, and column 53 must
  // still have the main window's own colours.
  EXPECT_EQ(screen_text_at(screen_image(), 37, 5, 16), "Search word = \"\"");
  EXPECT_EQ(screen_cell(52, 5).attribute, 0x1A);
  EXPECT_EQ(screen_cell(53, 5), (Cell{' ', 0x13}));
}

TEST_F(PanelTest, WideAndRejectedDiskFiguresTakeTheRoomTheyNeed) {
  // A large modern disk, and the figure of a drive DOS rejects.
  dos.set_disk_figures('D', 12345678901234, -1);
  draw_main_screen();
  show_search_info(kDrive, FileSpec("\\*.*"), Keyword("AB"));
  // Nine is a least width, not a limit: the 14 digits run from column 18 to 31, and the blank
  // after them shows that nothing follows. The -1 below is padded to nine.
  EXPECT_EQ(screen_text_at(screen_image(), 6, 22, 27), "Disk free = 12345678901234 ");
  EXPECT_EQ(screen_text_at(screen_image(), 6, 23, 22), "Disk size =        -1 ");
  // The disk size shares row 23 with the sign-off line, which must stay whole.
  EXPECT_EQ(screen_text_at(screen_image(), 39, 23, 1 + static_cast<int>(kSignOff.size())),
            " " + kSignOff);
}

TEST_F(PanelTest, PatternAndKeywordShowAsTypedEachCharacterOneGlyph) {
  // UTF-8 as the command line gives it: é, then 中 (no glyph in code page 437), then • (the
  // glyph of byte 7, shown and not rung), then a byte that is not UTF-8.
  draw_main_screen();
  // The keyword's 13 bytes must come out as 7 glyphs: é, t, é, a blank, a question mark, the
  // bullet and the glyph of byte 0xFF.
  show_search_info(kDrive, FileSpec("\\caf\xC3\xA9\\*.TXT"),
                   Keyword("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE2\x80\xA2\xFF"));
  const ScreenImage& s = screen_image();
  EXPECT_EQ(screen_text_at(s, 19, 7, 12), "\\café\\*.TXT ");
  EXPECT_EQ(screen_text_at(s, 51, 5, 10), "\"été ?•\u00A0\" ");
  // With the opening quote at 51, the bullet is the sixth keyword glyph, at 57, and the closing
  // quote stands at 59.
  EXPECT_EQ(screen_cell(51 + 6, 5).glyph, 7);
  EXPECT_EQ(screen_cell(51 + 8, 5).attribute, 0x1A);
  EXPECT_TRUE(console.sounds().empty());
}

TEST_F(PanelTest, LongFilePatternWrapsInsideTheMainInnerArea) {
  // One backslash and eleven repeats of nine characters make exactly 100.
  std::string pattern = "\\";
  while (pattern.size() < 100) pattern += "LONGNAME\\";
  pattern.resize(100);
  draw_main_screen();
  show_search_info(kDrive, FileSpec(pattern), Keyword("AB"));
  const ScreenImage& s = screen_image();
  // From column 19 to the window's last column, 76, there is room for 58 characters. The other 42
  // go on at the window's left edge, columns 5 to 46 of the next row, so 47 is the first blank.
  EXPECT_EQ(screen_text_at(s, 19, 7, 58), pattern.substr(0, 58));  // up to column 76
  EXPECT_EQ(screen_text_at(s, 5, 8, 42), pattern.substr(58));
  EXPECT_EQ(screen_cell(76, 7).attribute, 0x1A);
  EXPECT_EQ(screen_cell(5, 8).attribute, 0x1A);
  EXPECT_EQ(screen_cell(47, 8), (Cell{' ', 0x13}));
  // Column 77 is the blank beside the frame and 78 the frame itself; the wrapped text must touch
  // neither.
  EXPECT_EQ(screen_cell(77, 7), (Cell{' ', kWhiteOnRed}));
  EXPECT_EQ(screen_text_at(s, 78, 7, 1), "║");
}

TEST_F(PanelTest, CriticalFileDialogLeavesTheResultsWindowToStartAgainAtItsTop) {
  // The window inside this frame is 8,10 to 73,20, that is 66 columns by 11 rows. Writing its last
  // cell would scroll it, hence the 65 characters in the last row.
  draw_box(6, 9, 75, 21, kWhite, kBlack, kLightCyan, kMagenta);  // the results window
  // Eleven full rows of earlier results; the last one a cell short, so the window keeps still.
  for (int row = 0; row < 11; ++row)
    write_text(std::string(row < 10 ? 66 : 65, static_cast<char>('a' + row)));
  console.press('\r');
  show_critical_file("ABCDEFGH.TXT", kDrive);  // the longest 8.3 name
  // At ENTER the dialog's first text row held the whole sentence.
  const ScreenImage& dialog = console.screens_at_key_reads().at(0);
  // The sentence takes 9 + 12 + 10 + 2 + 14 = 47 cells, from column 17 to 63, so even this name
  // leaves it inside the dialog's inner area, which ends at 66.
  EXPECT_EQ(screen_text_at(dialog, 17, 12, 48), "The file ABCDEFGH.TXT on drive d: is critically ");
  EXPECT_EQ(screen_text_at(dialog, 17, 13, 1), " ");

  // Written without moving the cursor first, so it shows where the dialog left it: at the top left
  // of the results window.
  write_text("d:\\NEXT.TXT");
  const ScreenImage& s = screen_image();
  EXPECT_EQ(screen_text_at(s, 8, 10, 11), "d:\\NEXT.TXT");
  for (int row = 10; row <= 20; ++row) {
    const std::string earlier(5, static_cast<char>('a' + row - 10));
    // In row 10 the new line has overwritten the old text at the left.
    if (row > 10) {
      EXPECT_EQ(screen_text_at(s, 8, row, 5), earlier) << row;
    }
    // The dialog covered columns 13 to 68, so five old characters remain on each side. The last
    // row was one short and keeps only four at the right.
    EXPECT_EQ(screen_text_at(s, 69, row, row < 20 ? 5 : 4), earlier.substr(0, row < 20 ? 5 : 4))
        << row;
    // The new text fills columns 8 to 18 of row 10, so the blank there starts at 19; in the other
    // rows it starts where the dialog did.
    for (int x = row == 10 ? 19 : 13; x <= 68; ++x)
      EXPECT_EQ(screen_cell(x, row), (Cell{' ', kWhiteOnBlack})) << x << "," << row;
  }
  EXPECT_EQ(screen_text_at(s, 6, 9, 1), "╔");  // the results frame is untouched
  EXPECT_EQ(screen_text_at(s, 75, 21, 1), "╝");
}

// Line feed and bell are characters that plain text output would act on. In the name, each must
// take one cell as its glyph, so that the sentence stays on one row.
TEST_F(PanelTest, ControlBytesInAFileNameShowAsGlyphs) {
  console.press('\r');
  show_critical_file("A\nB\aC.TXT", kDrive);
  EXPECT_EQ(screen_text_at(console.screens_at_key_reads().at(0), 17, 12, 31),
            "The file A◙B•C.TXT on drive d: ");
  // Only the dialog's own two tones are allowed; a bell from the name would add to the list.
  EXPECT_EQ(console.sounds(), kTwoBeeps);  // no bell
}

}  // namespace
}  // namespace pwk
