// The main screen, the information panel, the usage screen and the dialogs.
#include "ui/screens.h"

#include <string>

#include "base/letters.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/shared/cp437.h"
#include "ui/box.h"
#include "ui/dialog_catalogue.h"
#include "ui/way_out.h"

namespace pwk {

namespace {

constexpr std::string_view kSignOff = "Pathwhisker 2.3 - happy hunting!";
// Longer, it would reach the main window's last cell and scroll the main screen.
static_assert(kSignOff.size() <= 36);

// Beeps, draws the dialog's box and texts and, for a dialog that ends the program, the
// sign-off line under it. `drive_spec` and `name` fill the drive and the file-name field.
void draw_dialog(const Dialog& dialog, std::string_view drive_spec = {},
                 std::string_view name = {}) {
  if (!dialog.beep_after_headline) beep();
  draw_box(dialog.x1, dialog.y1, dialog.x2, dialog.y2, kWhite, kRed, kWhite, kBlue);
  for (const DialogText& text : dialog.texts) {
    if (text.column != 0) move_cursor(text.column, text.row);
    set_foreground(text.foreground);
    set_background(text.background);
    switch (text.field) {
      case DialogField::kNone:
        write_text(text.text);
        break;
      case DialogField::kDriveSpec:
        write_text(drive_spec);
        break;
      case DialogField::kFileName:
        write_glyphs(name);  // a host name may hold control bytes
        break;
    }
    if (dialog.beep_after_headline && &text == &dialog.texts.front()) beep();
  }
  pause_ms(70);
  if (!dialog.beep_after_sign_off) beep();
  if (!dialog.signs_off) return;
  set_window(1, 1, 80, 25);
  move_cursor(2, 23);
  set_foreground(kYellow);
  set_background(kBlack);
  write_text(sign_off_line);
  write_line_break();
  if (dialog.beep_after_sign_off) beep();
}

// The drive number DOS asks for: A is 1, B is 2, and so on, whatever the letter's case.
uint8_t drive_number(const BoundedString<2>& drive_spec) {
  return static_cast<uint8_t>(raise_letter(drive_spec[0]) - 64);
}

}  // namespace

const std::string_view sign_off_line = kSignOff;

void draw_main_screen() {
  set_background(kGreen);
  clear_window();
  draw_box(3, 2, 78, 24, kCyan, kBlue, kWhite, kRed);
  set_foreground(kYellow);
  set_background(kMagenta);
  move_cursor(18, 1);
  write_text(" The Pathwhisker - ");
  write_text("086");
  write_text(" Version ");
  write_text("2.3 ");
  move_cursor(35, 21);
  write_text(' ');
  write_text(sign_off_line);
}

void show_search_info(const BoundedString<2>& drive_spec, const FileSpec& file_spec,
                      const Keyword& keyword) {
  const uint8_t drive = drive_number(drive_spec);
  set_background(kBlue);
  set_foreground(kLightCyan);
  move_cursor(2, 20);
  write_text("Disk free = ");
  write_text(disk_free(drive), 9);
  move_cursor(2, 21);
  write_text("Disk size = ");
  write_text(disk_size(drive), 9);
  move_cursor(3, 3);
  write_text("Drive     = ");
  set_foreground(kLightGreen);
  write_text(drive_spec.view());
  move_cursor(3, 5);
  set_foreground(kLightCyan);
  write_text("Filename  = ");
  set_foreground(kLightGreen);
  write_glyphs(cp437_from_utf8(file_spec));
  move_cursor(33, 3);
  set_foreground(kLightCyan);
  write_text("Search word = ");
  set_foreground(kLightGreen);
  write_text('"');
  write_glyphs(cp437_from_utf8(keyword));
  write_text('"');
}

void show_usage() {
  draw_dialog(usage_screen);
  restore_and_exit();
}

void show_drive_unreachable(const BoundedString<2>& drive_spec) {
  draw_dialog(drive_unreachable_dialog, drive_spec);
}

void show_media_not_ready() {
  draw_dialog(media_not_ready_dialog);
}

void show_keyword_too_short() {
  draw_dialog(keyword_too_short_dialog);
  restore_and_exit();
}

void show_bad_mask() {
  draw_dialog(bad_mask_dialog);
  restore_and_exit();
}

void show_missing_slash() {
  draw_dialog(missing_slash_dialog);
  restore_and_exit();
}

void show_critical_file(std::string_view name, const BoundedString<2>& drive_spec) {
  const BoundedString<255> own_name(name);
  draw_dialog(critical_file_dialog, drive_spec, own_name);
  wait_for_enter();
  set_window(13, 10, 68, 20);
  set_background(kBlack);
  set_foreground(kWhite);
  clear_window();
  set_window(8, 10, 73, 20);
}

}  // namespace pwk
