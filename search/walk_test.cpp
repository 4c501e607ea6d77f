/*
 * Checks the search at two levels, with a fake DOS tree and a headless console in place of real
 * ones. The first tests call run_search directly and compare the paths gathered by a recording
 * sink, so they see which files the walks report and in what order. The later ones run the whole
 * program and read the screen image saved at each key read, which shows the pauses, the scrolling
 * and the end screen. Files, parameters and typed keys must be set up before the run starts,
 * because the run goes through without returning to the test.
 */
#include "search/walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_testing.h"
#include "platform/console/console.h"
#include "platform/console/headless_console.h"
#include "platform/dos/fake_dos.h"
#include "search/exclusions.h"
#include "ui/recording_sink_testing.h"

namespace pwk {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class WalkTest : public ::testing::Test {
 protected:
  // The search takes no console or DOS argument, so both fakes must be installed before a test
  // calls anything that uses them.
  void SetUp() override {
    install_console(&console);
    install_dos(&dos);
  }
  // An empty keyword gives the walk by names, any other the walk through contents. The request is
  // built from `exclusions` at the call, so a test that wants some must set them first. The drive
  // is given as a small c, which is why the expected paths begin with c: although the files are
  // added under C:.
  std::vector<std::string> search(std::string_view pattern, std::string_view keyword = "") {
    const SearchRequest request{BoundedString<2>("c:"), FileSpec(pattern), Keyword(keyword),
                                exclusions};
    EXPECT_EQ(run_search(request, sink), SearchEnd::kCompleted);
    return sink.lines;
  }
  HeadlessConsole console;
  FakeDos dos;
  ExclusionList exclusions;
  RecordingSink sink{BoundedString<2>("c:")};
};

TEST_F(WalkTest, ListsEveryFileOnceDepthFirstInDirectoryOrder) {
  dos.add_file("C:\\A.TXT");
  dos.add_file("C:\\B\\B1.TXT");
  dos.add_file("C:\\B\\C\\C1.TXT");
  dos.add_file("C:\\B\\C\\C2.TXT", "", kArchive | kHidden);
  dos.add_file("C:\\B\\D.SYS", "", kArchive | kSystem);
  dos.add_file("C:\\B\\Z.TXT", "", kArchive | kReadOnly);
  dos.add_dir("C:\\B\\EMPTY");
  dos.add_dir("C:\\HIDDEN", kDirectory | kHidden);
  dos.add_file("C:\\HIDDEN\\H.TXT");
  dos.add_dir("C:\\SYSDIR", kDirectory | kSystem);
  dos.add_file("C:\\SYSDIR\\S.TXT");
  dos.add_file("C:\\ZZ.TXT");
  EXPECT_THAT(search("\\*.*"), ElementsAre("c:\\A.TXT", "c:\\B\\B1.TXT", "c:\\B\\C\\C1.TXT",
                                           "c:\\B\\C\\C2.TXT", "c:\\B\\D.SYS", "c:\\B\\Z.TXT",
                                           "c:\\HIDDEN\\H.TXT", "c:\\SYSDIR\\S.TXT", "c:\\ZZ.TXT"));
}

// HIDDEN.TXT is expected ahead of PLAIN.TXT although it was added later, so the order is by name
// and not by adding. SHORT.TXT has 3 bytes against the keyword's 4.
TEST_F(WalkTest, KeywordWalkPassesOverSystemReadOnlyAndShortFiles) {
  dos.add_file("C:\\PLAIN.TXT", "cash");
  dos.add_file("C:\\HIDDEN.TXT", "cash", kArchive | kHidden);
  dos.add_file("C:\\SYSTEM.TXT", "cash", kArchive | kSystem);
  dos.add_file("C:\\LOCKED.TXT", "cash", kArchive | kReadOnly);
  dos.add_file("C:\\SHORT.TXT", "cas");
  // Unlike the walk by names, this one stays out of a system directory: IN.TXT is an ordinary
  // file, yet it is not reported. Read-only bars a file but not a directory, so the file in RO is
  // found.
  dos.add_dir("C:\\SYSDIR", kDirectory | kSystem);
  dos.add_file("C:\\SYSDIR\\IN.TXT", "cash");
  dos.add_dir("C:\\RO", kDirectory | kReadOnly | kHidden);
  dos.add_file("C:\\RO\\IN.TXT", "cash");
  EXPECT_THAT(search("\\*.*", "cash"),
              ElementsAre("c:\\HIDDEN.TXT", "c:\\PLAIN.TXT", "c:\\RO\\IN.TXT"));
}

// The host fetches a file's status only for a name that passes the mask and the exclusions.
TEST_F(WalkTest, KeywordWalkAsksTheStatusOnlyOfNamesThatPass) {
  // Each file fails or passes at a different step: LIST.EXE fits the mask but is excluded,
  // NOTES.TXT does not fit the mask, and LEDGER.DOC passes both and is dropped only once its
  // status shows it is read-only. That is why two names are asked about for one hit.
  dos.add_file("C:\\LETTER.DOC", "cash");
  dos.add_file("C:\\LIST.EXE", "cash");
  dos.add_file("C:\\NOTES.TXT", "cash");
  dos.add_file("C:\\SUB\\LEDGER.DOC", "cash", kArchive | kReadOnly);
  dos.set_env("PWK", "EXE");
  exclusions = load_exclusions();
  EXPECT_THAT(search("\\L*.*", "cash"), ElementsAre("c:\\LETTER.DOC"));
  EXPECT_THAT(dos.status_asked(), ElementsAre("C:\\LETTER.DOC", "C:\\SUB\\LEDGER.DOC"));
}

TEST_F(WalkTest, SizeTestUsesTheWholeSizeOfAHugeFile) {
  dos.add_file("C:\\HUGE.BIN", "cash");
  // 3 << 30 is 3221225472, above the signed 32-bit limit of 2147483647. Held in 32 bits it would
  // turn into -1073741824, fall below the keyword's length and lose the hit. The contents stay the
  // four bytes of the keyword.
  dos.set_size("C:\\HUGE.BIN", int64_t{3} << 30);
  EXPECT_THAT(search("\\*.*", "cash"), ElementsAre("c:\\HUGE.BIN"));
}

TEST_F(WalkTest, SearchStartsAtTheDirectoryOfThePattern) {
  dos.add_file("C:\\TOP.TXT");
  dos.add_file("C:\\DOCS\\IN.TXT");
  dos.add_file("C:\\DOCS\\SUB\\DEEP.TXT");
  // TOP.TXT lies above the start directory and is left out. The directory appears as DOCS although
  // the pattern has it in small letters.
  EXPECT_THAT(search("\\docs\\*.*"), ElementsAre("c:\\DOCS\\IN.TXT", "c:\\DOCS\\SUB\\DEEP.TXT"));
}

TEST_F(WalkTest, MissingStartDirectoryGivesNoHitAndNoMessage) {
  dos.add_file("C:\\TOP.TXT");
  EXPECT_THAT(search("\\NOPE\\*.*"), ElementsAre());
  // Column 8 of screen row 10 is where the first result line would start, so blanks there mean
  // that nothing was written. The search still counts as completed.
  EXPECT_EQ(screen_text_at(screen_image(), 8, 10, 20), std::string(20, ' '));
}

TEST_F(WalkTest, PathsLongerThan255CharactersAreNeverCut) {
  std::string dir = "C:";
  // The numbers 0 to 9 add 11 characters each and 10 to 29 add 12, so the directory has 2 + 110 +
  // 240 = 352 characters and the whole path 362.
  for (int i = 0; i < 30; ++i) dir += "\\DIRECTORY" + std::to_string(i);
  dos.add_file(dir + "\\FOUND.TXT");
  EXPECT_THAT(search("\\*.*"), ElementsAre("c" + dir.substr(1) + "\\FOUND.TXT"));
}

// The whole program on a tree of n files named F01.TXT, F02.TXT, ...
class ResultListTest : public ::testing::Test {
 protected:
  // Two digits make the order by name the same as the order by number, which the row checks rely
  // on.
  void make_files(int n) {
    for (int i = 1; i <= n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "C:\\F%02d.TXT", i);
      dos.add_file(name);
    }
    dos.set_params("*.*");
  }
  // Row `row` of the results window (1 to 11), its 66 columns.
  static std::string window_row(const ScreenImage& s, int row) {
    // Window row 1 is screen row 10 and row 11 is screen row 20. The text starts at screen column
    // 8.
    return screen_text_at(s, 8, 9 + row, 66);
  }
  // Pads to the full width of the window, since a row read from the screen includes the blanks
  // after its text.
  static std::string line(std::string_view text) {
    std::string padded(text);
    padded.resize(66, ' ');
    return padded;
  }
  HeadlessConsole console;
  FakeDos dos;
};

constexpr std::string_view kPrompt = "Hit the space bar to continue or CTRL-C to exit.";

TEST_F(ResultListTest, TenHitsShowNoPrompt) {
  make_files(10);
  console.press(' ');  // for the end screen
  EXPECT_EQ(run_program(console, dos), 0);
  // One key read means that only the end screen waited. It is an ASSERT because the next line
  // takes element 0.
  ASSERT_EQ(console.screens_at_key_reads().size(), 1u);
  const ScreenImage& at_end = console.screens_at_key_reads()[0];
  EXPECT_NE(window_row(at_end, 11), line(kPrompt));
  EXPECT_EQ(window_row(at_end, 10), line("C:\\F10.TXT"));
}

TEST_F(ResultListTest, EleventhHitWaitsForAKeyThenReplacesThePrompt) {
  make_files(11);
  console.press("  ");  // the pause, then the end screen
  EXPECT_EQ(run_program(console, dos), 0);
  const ScreenImage& at_pause = console.screens_at_key_reads().at(0);
  EXPECT_EQ(window_row(at_pause, 1), line("C:\\F01.TXT"));
  EXPECT_EQ(window_row(at_pause, 10), line("C:\\F10.TXT"));
  EXPECT_EQ(window_row(at_pause, 11), line(kPrompt));
  // The cells count from 0, so [19][7] is screen row 20, column 8: the first character of window
  // row 11.
  EXPECT_EQ(at_pause.cells[19][7].attribute, 0x0A);  // LightGreen on Black
  // The 11th line took the prompt's row, and its line break scrolled the window up one row.
  const ScreenImage& at_end = console.screens_at_key_reads().at(1);
  EXPECT_EQ(window_row(at_end, 10), line("C:\\F11.TXT"));
  EXPECT_EQ(window_row(at_end, 11), line(""));
  EXPECT_EQ(window_row(at_end, 1), line("C:\\F02.TXT"));
  EXPECT_EQ(at_end.cells[18][7].attribute, 0x0F);  // the line in White
}

TEST_F(ResultListTest, EveryTenthLineAfterThatPausesUnderTheTenBeforeIt) {
  make_files(21);
  // The pauses come before hits 11 and 21, and keys other than the space bar answer them too.
  // Screen 1 is therefore the second pause, where row i holds file i + 10.
  console.press("xy");
  EXPECT_EQ(run_program(console, dos), 0);
  const ScreenImage& second = console.screens_at_key_reads().at(1);
  for (int i = 1; i <= 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "C:\\F%02d.TXT", i + 10);
    EXPECT_EQ(window_row(second, i), line(name));
  }
  EXPECT_EQ(window_row(second, 11), line(kPrompt));
}

TEST_F(ResultListTest, SecondCodeOfAnExtendedKeyLetsTheNextPausePass) {
  make_files(21);
  // One extended key supplies two codes, one for each of the two pauses, so the space is left for
  // the end screen. No key left over and none missing proves that exactly three codes were read.
  console.press_extended(72);
  console.press(' ');  // for the end screen
  EXPECT_EQ(run_program(console, dos), 0);
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_FALSE(console.ran_out_of_keys());
}

TEST_F(ResultListTest, CtrlCAtThePauseAbandonsTheWalk) {
  make_files(15);
  console.no_key_yet();  // typed at the pause, not during the walk
  console.press(3);
  console.press(' ');  // for the end screen
  EXPECT_EQ(run_program(console, dos), 0);
  const ScreenImage& at_end = console.screens_at_key_reads().back();
  EXPECT_NE(screen_row_text(at_end, 9).find("Aborted per user request."), std::string::npos);
  EXPECT_EQ(window_row(at_end, 10), line("C:\\F10.TXT"));
  // Hit 11 was waiting behind the prompt when the walk was given up, so it must not turn up in any
  // row.
  for (int row = 1; row <= 11; ++row)
    EXPECT_EQ(window_row(at_end, row).find("F11"), std::string::npos) << row;
  EXPECT_FALSE(console.ran_out_of_keys());
}

// After every way out: exit code 0, the normal cursor, the Ctrl-Break flag as found, and the
// start drive and directory current again.
TEST(WaysOut, PutBackWhatTheRunChanged) {
  struct Case {
    std::string params;
    bool break_at_start;
  };
  for (const Case& c : std::vector<Case>{{"", true},
                                         {"", false},
                                         {"D:*.*", true},
                                         {"D:*.*", false},
                                         {"*.TXT CASH", true},
                                         {"Q:X", false}}) {
    SCOPED_TRACE(c.params + (c.break_at_start ? " break on" : " break off"));
    // Fresh fakes for each case, so that what one run leaves behind cannot make the next one pass.
    HeadlessConsole console;
    FakeDos dos;
    dos.add_dir("C:\\WORK");
    dos.add_file("D:\\SUB\\FILE.TXT");
    dos.set_start_dir("C:\\WORK");
    dos.set_break_flag(c.break_at_start);
    dos.set_params(c.params);
    console.press(' ');
    EXPECT_EQ(run_program(console, dos), 0);
    EXPECT_EQ(screen_image().cursor_lines, 0x0607);
    EXPECT_EQ(dos.break_flag(), c.break_at_start);
    EXPECT_EQ(dos.current_drive(), 'C');
    EXPECT_EQ(dos.current_dir_of('C'), "\\WORK");
  }
}

TEST(WaysOut, AnotherDriveIsLeftAtItsRoot) {
  HeadlessConsole console;
  FakeDos dos;
  dos.add_dir("C:\\WORK");
  dos.add_dir("D:\\DEEP");
  dos.set_start_dir("C:\\WORK");
  // Makes DEEP the current directory of D:, then goes back to C:\WORK, where the program is to
  // start. The root found on D: afterwards is thus the work of the run.
  dos.change_dir("D:\\DEEP");
  dos.change_dir("C:\\WORK");
  dos.set_params("D:*.*");
  console.press(' ');
  EXPECT_EQ(run_program(console, dos), 0);
  EXPECT_EQ(dos.current_drive(), 'C');
  EXPECT_EQ(dos.current_dir_of('C'), "\\WORK");
  EXPECT_EQ(dos.current_dir_of('D'), "\\");
}

}  // namespace
}  // namespace pwk
