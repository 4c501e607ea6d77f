/*
 * Runs the whole program against a HeadlessConsole and a FakeDos, and judges how parameters were
 * read by what the run leaves behind: the text on the screen, the exit code, or the calls the fake
 * recorded. Tests of the panel and the dialogs go through run_with, which gives back one Outcome;
 * the others set up their own console and fake because they need other drives, files or records.
 * Drives, files, parameters and keys must be in place before run_program, since the run is over
 * when it returns.
 */
#include "app/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_testing.h"
#include "platform/console/console.h"
#include "platform/console/headless_console.h"
#include "platform/dos/fake_dos.h"

namespace pwk {
namespace {

// What the information panel and the screen show after a run, started in C:\WORK.
struct Outcome {
  // The keyword keeps the quotation marks drawn around it, so a run without one gives two
  // quotation marks, not an empty string.
  std::string drive, file_spec, keyword, screen;
};

// Drops trailing blanks only: a blank at the front of a field would still make a comparison fail.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Rows count from 1, and each ends in a newline, so a text searched for in the result is found
// only if it stands within a single row.
std::string whole_screen(const ScreenImage& s) {
  std::string all;
  for (int row = 1; row <= 25; ++row) all += screen_row_text(s, row) + "\n";
  return all;
}

// C:, D: and E: are the drives the cases may name; a case that wants an unreachable drive takes
// another letter, such as Q:. `typed` holds the keys in the order they are pressed.
Outcome run_with(std::string_view params, std::string_view typed = "") {
  HeadlessConsole console;
  FakeDos dos;
  dos.add_dir("C:\\WORK");
  dos.add_file("C:\\DOCS\\A.TXT");
  dos.add_drive('D');
  dos.add_drive('E');
  dos.set_start_dir("C:\\WORK");
  dos.set_params(params);
  console.press(typed);
  console.end_input();
  run_program(console, dos);
  // The end screen scrolls the screen when its key comes: read it as it stood at that key.
  const ScreenImage& s = console.screens_at_key_reads().empty()
                             ? screen_image()
                             : console.screens_at_key_reads().back();
  // The texts are copied into strings here, while the console that `s` may refer to still exists.
  return {trimmed(screen_text_at(s, 19, 5, 10)), trimmed(screen_text_at(s, 19, 7, 58)),
          trimmed(screen_text_at(s, 51, 5, 20)), whole_screen(s)};
}

TEST(CommandLine, ParameterListsGiveTheirDrivePatternAndKeyword) {
  struct Case {
    std::string params, drive, file_spec, keyword;
  };
  // A slash and twenty letters. The parameter is cut to 16 characters with its slash, so 15
  // letters are left, A to O.
  const std::string twenty = "/ABCDEFGHIJKLMNOPQRST";
  std::string fifteen_e_acute;
  // Each round adds one character of two bytes, 30 bytes in all. A limit that counted bytes would
  // cut the keyword after the seventh.
  for (int i = 0; i < 15; ++i) fifteen_e_acute += "\xC3\xA9";
  for (const Case& c : std::vector<Case>{
           {"LOSTFILE.*", "C:", "\\LOSTFILE.*", "\"\""},
           {"D: /SUPERVISOR", "D:", "\\*.*", "\"SUPERVISOR\""},
           {"E:L*.DOC /CASH", "E:", "\\L*.DOC", "\"CASH\""},
           {"d:*.txt", "d:", "\\*.txt", "\"\""},
           {"DOCS\\*.TXT", "C:", "\\DOCS\\*.TXT", "\"\""},
           {"D:NAME", "D:", "\\NAME", "\"\""},
           {"\\DIR\\", "C:", "\\DIR\\", "\"\""},
           {"ABD:X", "D:", "\\D:X", "\"\""},
           {"/CASH", "C:", "\\*.*", "\"CASH\""},
           {"*.TXT //X", "C:", "\\*.TXT", "\"/X\""},
           {"*.TXT /CASH MORE", "C:", "\\*.TXT", "\"CASH\""},
           {"*.TXT " + twenty, "C:", "\\*.TXT", "\"ABCDEFGHIJKLMNO\""},
           // A "/" in the file pattern separates folders as a "\" does; in the keyword it stays.
           {"C:/DOCS/*.TXT", "C:", "\\DOCS\\*.TXT", "\"\""},
           {"DOCS/*.TXT", "C:", "\\DOCS\\*.TXT", "\"\""},
           {"d:/*.txt", "d:", "\\*.txt", "\"\""},
           {"/DOCS/*.TXT /CASH", "C:", "\\DOCS\\*.TXT", "\"CASH\""},
           {"DOCS\\SUB/ //X/Y", "C:", "\\DOCS\\SUB\\", "\"/X/Y\""},
           // The host's options come first; the DOS parameters after them are read as ever.
           {"-0 *.TXT", "C:", "\\*.TXT", "\"\""},
           {"--print0 -0 E:L*.DOC /CASH", "E:", "\\L*.DOC", "\"CASH\""},
           {"-0 /CASH", "C:", "\\*.*", "\"CASH\""},
           {"-s *.TXT", "C:", "\\*.TXT", "\"\""},
           {"--no-messages -0 -s E:L*.DOC /CASH", "E:", "\\L*.DOC", "\"CASH\""},
           {"--images -0 E:L*.DOC /CASH", "E:", "\\L*.DOC", "\"CASH\""},
           {"-- --images", "C:", "\\--images", "\"\""},
           {"\\-s", "C:", "\\-s", "\"\""},
           {"-- -0", "C:", "\\-0", "\"\""},
           {"-0 -- -- /CASH", "C:", "\\--", "\"CASH\""},
           {"\\-h", "C:", "\\-h", "\"\""},
           {"-x", "C:", "\\-x", "\"\""},
           {"--help /CASH", "C:", "\\--help", "\"CASH\""},
           // The limits count characters, however many bytes UTF-8 gives each.
           {"*.TXT /" + fifteen_e_acute + "\xC3\xA9", "C:", "\\*.TXT",
            "\"" + fifteen_e_acute + "\""},
           {"*.TXT /\xC3\xA9\xC3\xA9", "C:", "\\*.TXT", "\"\xC3\xA9\xC3\xA9\""},
           {"d:\xC3\xA9t\xC3\xA9.TXT", "d:", "\\\xC3\xA9t\xC3\xA9.TXT", "\"\""},
       }) {
    SCOPED_TRACE(c.params);
    Outcome o = run_with(c.params);
    // EXPECT rather than ASSERT, so that one run shows every field that is wrong, and the cases
    // after it still run.
    EXPECT_EQ(o.drive, c.drive);
    EXPECT_EQ(o.file_spec, c.file_spec);
    EXPECT_EQ(o.keyword, c.keyword);
  }
}

TEST(CommandLine, MalformedParametersEndOnTheirDialogs) {
  struct Case {
    std::string params, dialog_text;
  };
  // "D:" leaves an empty pattern, which is rooted to "\" and refused for want of a keyword. ":AB"
  // gives the drive "::", which passes the reading and fails at the drive check, as "Q:X" does.
  // "-0" and "--" are taken as options and leave no DOS parameter; after "*.TXT", "-0" is the
  // second DOS parameter and lacks its slash.
  for (const Case& c : std::vector<Case>{
           {"D:", "You failed to specify a file mask or similarly"},
           {"D:\\", "You failed to specify a file mask or similarly"},
           {"/", "The search string must be at least two (2)"},
           {"/A", "The search string must be at least two (2)"},
           {"*.TXT /\xC3\xA9", "The search string must be at least two (2)"},
           {"*.TXT /A", "The search string must be at least two (2)"},
           {"*.TXT CASH", "slash before the key word or similarly"},
           {"Q:X", "I find accessing drive Q: to be an"},
           {":AB", "I find accessing drive :: to be an"},
           {"D:/", "You failed to specify a file mask or similarly"},
           {"-0", "You forgot the command line parameters!"},
           {"--", "You forgot the command line parameters!"},
           {"*.TXT -0", "slash before the key word or similarly"},
       }) {
    SCOPED_TRACE(c.params);
    Outcome o = run_with(c.params);
    // The text looked for must be part of one row of the dialog, as whole_screen breaks the rows
    // apart.
    EXPECT_NE(o.screen.find(c.dialog_text), std::string::npos) << o.screen;
    EXPECT_EQ(o.screen.find("Filename  ="), std::string::npos);
    // What the host would say of the drive is for plain output only.
    EXPECT_EQ(o.screen.find("test DOS"), std::string::npos);
  }
}

TEST(CommandLine, TheOptionsOfPlainOutputChangeNothingOnTheScreen) {
  const Outcome plain = run_with("*.TXT");
  // Without a hit on the plain screen, the comparisons below could hold for runs that found
  // nothing.
  EXPECT_NE(plain.screen.find("C:\\DOCS\\A.TXT"), std::string::npos) << plain.screen;
  for (const char* options : {"-0", "--print0", "-s", "--no-messages"}) {
    EXPECT_EQ(run_with(std::string(options) + " *.TXT").screen, plain.screen) << options;
  }
}

// The option reaches the DOS services, which the screen's search then runs over; without it
// they are never asked.
TEST(CommandLine, TheImagesOptionAsksTheDosServicesToSearchImages) {
  // The run without the option shows that the fake does not simply report true.
  for (const bool images : {false, true}) {
    HeadlessConsole console;
    FakeDos dos;
    dos.set_params(images ? "--images *.TXT" : "*.TXT");
    console.press(" ");
    run_program(console, dos);
    EXPECT_EQ(dos.images_asked(), images);
  }
}

TEST(CommandLine, TwoSlashesAskForTheKeywordBeforeTheDriveCheck) {
  // The keyword rule sees "/" once the first slash is off, and so asks at the prompt. "AB" and the
  // return answer it; the blank is there for a later key read. With a keyword to come, "D:" alone
  // means every file and is not refused.
  Outcome o = run_with("D: //", "AB\r ");
  EXPECT_EQ(o.drive, "D:");
  EXPECT_EQ(o.file_spec, "\\*.*");
  EXPECT_EQ(o.keyword, "\"AB\"");
  // With an unreachable drive the prompt still comes first.
  HeadlessConsole console;
  // Q: is not added to this fake, so the drive check must fail.
  FakeDos dos;
  dos.set_params("Q: //");
  console.press("XY\r");
  run_program(console, dos);
  // ASSERT, because the next line takes element 0, which an empty list does not have.
  ASSERT_FALSE(console.screens_at_key_reads().empty());
  // Element 0 is the screen at the first key read: the prompt stands there before anything is said
  // of the drive, whose refusal is looked for on the last screen.
  EXPECT_NE(whole_screen(console.screens_at_key_reads()[0]).find("Enter search string to find"),
            std::string::npos);
  EXPECT_NE(whole_screen(screen_image()).find("I find accessing drive Q: to be an"),
            std::string::npos);
}

TEST(CommandLine, ADriveThatIsNotReadyEndsOnItsDialog) {
  HeadlessConsole console;
  FakeDos dos;
  dos.add_not_ready_drive('A');
  dos.set_params("A:*.*");
  // A refused drive still gives 0 here; the refusal shows in the dialog, not in the status.
  EXPECT_EQ(run_program(console, dos), 0);
  EXPECT_NE(whole_screen(screen_image()).find("Media not ready."), std::string::npos);
  // check_drive returns before its change_dir when the drive does not answer, so the current drive
  // stays C:.
  EXPECT_EQ(dos.current_drive(), 'C');
}

TEST(CommandLine, KeywordAloneSearchesTheStartDriveWithoutChangingItsDirectory) {
  HeadlessConsole console;
  FakeDos dos;
  dos.add_dir("C:\\WORK");
  dos.set_start_dir("C:\\WORK");
  dos.set_params("/CASH");
  run_program(console, dos);
  // The whole list is compared: a drive check would have added a change to "C:\", the root of the
  // start drive.
  EXPECT_EQ(dos.change_dir_calls(), std::vector<std::string>{"C:\\WORK"});
}

// A keyword is the host's text of what the user typed, at the prompt or on the command line:
// café finds UTF-8's "caf\xC3\xA9" either way, never code page 437's "caf\x82"; only A to Z
// fold, so "CAFÉ" stays unfound.
TEST(CommandLine, AKeywordBeyondAsciiIsTheSameBytesTypedOrGiven) {
  struct Case {
    std::string params, typed;
  };
  // The same word in two encodings: UTF-8 on the command line, code page 437 from the keyboard,
  // where 82 hex is the é.
  for (const Case& c : std::vector<Case>{{"*.TXT /caf\xC3\xA9", ""}, {"*.TXT //", "caf\x82\r"}}) {
    SCOPED_TRACE(c.params);
    HeadlessConsole console;
    FakeDos dos;
    dos.add_file("C:\\UTF8.TXT", "un caf\xC3\xA9 noir");
    // Only the C differs from the keyword in case, so this file is found by the folding of A to Z.
    dos.add_file("C:\\MIXED.TXT", "Caf\xC3\xA9 Noir");
    dos.add_file("C:\\OEM.TXT", "un caf\x82 noir");
    dos.add_file("C:\\UPPER.TXT", "UN CAF\xC3\x89 NOIR");
    dos.set_params(c.params);
    console.press(c.typed);
    console.end_input();
    run_program(console, dos);
    // back() relies on the run having read at least one key. The screen at the last key read is
    // taken, before the end screen scrolls it.
    const std::string screen = whole_screen(console.screens_at_key_reads().back());
    EXPECT_NE(screen.find("Search word = \"café\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("C:\\UTF8.TXT"), std::string::npos) << screen;
    EXPECT_NE(screen.find("C:\\MIXED.TXT"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("C:\\OEM.TXT"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("C:\\UPPER.TXT"), std::string::npos) << screen;
  }
}

}  // namespace
}  // namespace pwk
