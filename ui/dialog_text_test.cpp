/*
 * Compares the plain-text forms of the dialogs with their full expected wording. The sentence form
 * is checked for joining, field filling and the row limit, the row form for alignment and blank
 * trimming. Both read the real catalogue, so a change to a text or position there has to be
 * matched here.
 */
#include "ui/dialog_text.h"

#include <gtest/gtest.h>

namespace pwk {
namespace {

TEST(DialogText, EachDialogIsItsSentencesOnOneLine) {
  struct Case {
    const Dialog& dialog;
    std::string line;
  };
  // Double blanks inside one catalogue text survive, as after "task.", while a text on a new
  // position gets a single blank, as after "ready.".
  for (const Case& c : {
           Case{drive_unreachable_dialog,
                "I find accessing drive q: to be an insurmountable task.  Please check your "
                "typing and system configuration."},
           Case{media_not_ready_dialog,
                "Media not ready. The drive specified was not ready to be read. Please check the "
                "drive and rerun PWK."},
           Case{keyword_too_short_dialog,
                "The search string must be at least two (2) characters in length.  Please rerun "
                "PWK with a longer search string."},
           Case{bad_mask_dialog,
                "You, yes you (the one hacking at the keyboard). You failed to specify a file mask "
                "or similarly flubbed up the command line parameters."},
           Case{missing_slash_dialog,
                "Again?  How many times are you going to read this screen, anyway?  You failed to "
                "put a slash before the key word or similarly flubbed up the command line "
                "parameters."},
       }) {
    // The drive is passed for every case, but only the first dialog has a field to show it.
    EXPECT_EQ(dialog_sentences(c.dialog, "q:"), c.line);
  }
  // Limit 6 keeps the message rows 2, 4 and 6 and leaves out the ENTER line on row 9.
  EXPECT_EQ(dialog_sentences(critical_file_dialog, "q:", "/srv/a b.txt", 6),
            "The file /srv/a b.txt on drive q: is critically corrupted and cannot be read.  It is "
            "imperative that you examine your disk media ASAP.");
}

TEST(DialogText, UsageScreenKeepsItsLayout) {
  const std::string rows = dialog_rows(usage_screen);
  // The leftmost texts start in column 3, so 2 blanks are cut from each row; the headline has 9
  // before column 10 plus its own one, leaving 8.
  EXPECT_EQ(rows.substr(0, rows.find('\n')), "        You forgot the command line parameters!");
  EXPECT_NE(rows.find("\nFor example:  PWK LOSTFILE.*     (List the location of\n"),
            std::string::npos)
      << rows;
  // PWK in column 17 has 16 blanks before it, less the common 2.
  EXPECT_NE(rows.find("\n              PWK D: /SUPERVISOR (List all the files that\n"),
            std::string::npos)
      << rows;
  // Rows 3, 5, 9 and 13 hold no text and must not appear as empty lines.
  EXPECT_EQ(rows.find("\n\n"), std::string::npos);
  EXPECT_EQ(rows.find(" \n"), std::string::npos);
}

}  // namespace
}  // namespace pwk
