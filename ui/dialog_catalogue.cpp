// The texts of every dialog and of the usage screen, with their positions and colours.
#include "ui/dialog_catalogue.h"

#include "ui/box.h"

namespace pwk {
namespace {

// The left-hand commands come first and the yellow explanations after them, so the rows jump back
// from 14 to 6; a reader must place texts by position, not by list order. "For example:" fills
// columns 3 to 14, which puts the PWK that follows it in column 17, level with those on rows 10
// and 14.
constexpr DialogText kUsageTexts[] = {
    {10, 2, kWhite, kMagenta, " You forgot the command line parameters! "},
    {3, 4, kLightGreen, kRed, "You must specify a file mask or key word to search for."},
    {3, 6, kLightGreen, kRed, "For example:"},
    {0, 0, kWhite, kRed, "  PWK"},
    {0, 0, kLightCyan, kRed, " LOSTFILE.*"},
    {15, 8, kBlack, kRed, "OR"},
    {17, 10, kWhite, kRed, "PWK"},
    {0, 0, kLightCyan, kRed, " D: /SUPERVISOR"},
    {15, 12, kBlack, kRed, "OR"},
    {17, 14, kWhite, kRed, "PWK"},
    {0, 0, kLightCyan, kRed, " E:L*.DOC /CASH"},
    {36, 6, kYellow, kRed, "(List the location of"},
    {37, 7, kYellow, kRed, "files with the name"},
    {37, 8, kYellow, kRed, "LOSTFILE and any extension.)"},
    {36, 10, kYellow, kRed, "(List all the files that"},
    {37, 11, kYellow, kRed, "contain the key word"},
    {37, 12, kYellow, kRed, "SUPERVISOR on drive D:.)"},
    {36, 14, kYellow, kRed, "(List all the files that"},
    {37, 15, kYellow, kRed, "start with \"L\", have a .DOC"},
    {37, 16, kYellow, kRed, "extension, and contain the"},
    {37, 17, kYellow, kRed, "key word CASH on drive E:.)"},
};

// The drive stands between two fixed texts and the words behind it use column 0, so they move
// along with the length of the drive text.
constexpr DialogText kDriveUnreachableTexts[] = {
    {7, 2, kWhite, kRed, "I find accessing drive "},
    {0, 0, kYellow, kRed, "", DialogField::kDriveSpec},
    {0, 0, kWhite, kRed, " to be an"},
    {3, 4, kWhite, kRed, "insurmountable task.  Please check your"},
    {3, 6, kWhite, kRed, "typing and system configuration."},
};

constexpr DialogText kMediaNotReadyTexts[] = {
    {13, 2, kWhite, kRed, "Media not ready."},
    {3, 4, kWhite, kRed, "The drive specified was not ready to be read."},
    {3, 6, kWhite, kRed, "Please check the drive and rerun PWK."},
};

constexpr DialogText kKeywordTooShortTexts[] = {
    {3, 2, kWhite, kRed, "The search string must be at least two (2)"},
    {3, 4, kWhite, kRed, "characters in length.  Please rerun PWK with"},
    {3, 6, kWhite, kRed, "a longer search string."},
};

// The second text brings its own leading blank, because a column 0 text is joined on without one.
constexpr DialogText kBadMaskTexts[] = {
    {3, 2, kWhite, kBlack, "You,"},
    {0, 0, kWhite, kRed, " yes you (the one hacking at the keyboard)."},
    {3, 4, kWhite, kRed, "You failed to specify a file mask or similarly"},
    {3, 6, kWhite, kRed, "flubbed up the command line parameters."},
};

// The blank ending the first text is on Black and the one starting the second is on Red; both are
// kept, so two blanks follow "Again?".
constexpr DialogText kMissingSlashTexts[] = {
    {3, 2, kWhite, kBlack, "Again? "},
    {0, 0, kWhite, kRed, " How many times are you going to read"},
    {3, 4, kWhite, kRed, "this screen, anyway?  You failed to put a"},
    {3, 6, kWhite, kRed, "slash before the key word or similarly"},
    {3, 8, kWhite, kRed, "flubbed up the command line parameters."},
};

// Row 2 has 33 cells of fixed words from column 3 of a 52-column inner area, which leaves 17 for
// the file name and drive together. The ENTER line is on row 9, apart from the message, so that a
// plain-text reader can cut it off by row.
constexpr DialogText kCriticalFileTexts[] = {
    {3, 2, kWhite, kRed, "The file "},
    {0, 0, kLightGreen, kRed, "", DialogField::kFileName},
    {0, 0, kWhite, kRed, " on drive "},
    {0, 0, kLightGreen, kRed, "", DialogField::kDriveSpec},
    {0, 0, kWhite, kRed, " is critically"},
    {3, 4, kWhite, kRed, "corrupted and cannot be read.  It is imperative"},
    {3, 6, kWhite, kRed, "that you examine your disk media ASAP."},
    {15, 9, kLightGreen, kRed, "Press ENTER to continue."},
};

}  // namespace

// The texts are only viewed, not copied; the arrays above have static storage, so the views stay
// valid for the whole run. The beep follows the first text, so the headline has to remain first in
// its array.
const Dialog usage_screen{
    .x1 = 4, .y1 = 2, .x2 = 72, .y2 = 21, .texts = kUsageTexts, .beep_after_headline = true};
const Dialog drive_unreachable_dialog{.x1 = 13,
                                      .y1 = 8,
                                      .x2 = 62,
                                      .y2 = 16,
                                      .texts = kDriveUnreachableTexts,
                                      .beep_after_sign_off = true};
const Dialog media_not_ready_dialog{
    .x1 = 13, .y1 = 8, .x2 = 67, .y2 = 16, .texts = kMediaNotReadyTexts};
const Dialog keyword_too_short_dialog{
    .x1 = 13, .y1 = 8, .x2 = 67, .y2 = 16, .texts = kKeywordTooShortTexts};
const Dialog bad_mask_dialog{.x1 = 13, .y1 = 8, .x2 = 67, .y2 = 16, .texts = kBadMaskTexts};
// Inner rows number y2 - y1 - 1, here 9 against 7 in a box from 8 to 16, because this message has
// a fourth text on row 8.
const Dialog missing_slash_dialog{
    .x1 = 15, .y1 = 8, .x2 = 65, .y2 = 18, .texts = kMissingSlashTexts};
// Without a sign-off the dialog waits for ENTER, which is why its own texts have to ask for the
// key.
const Dialog critical_file_dialog{
    .x1 = 13, .y1 = 10, .x2 = 68, .y2 = 20, .texts = kCriticalFileTexts, .signs_off = false};

}  // namespace pwk
