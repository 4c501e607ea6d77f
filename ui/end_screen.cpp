// The end screen: the closing line, the exit prompt and its arrows, until a key is pressed.
#include "ui/end_screen.h"

#include "platform/console/console.h"
#include "ui/box.h"
#include "ui/way_out.h"

namespace pwk {

void end_screen(bool normal, bool nothing_found) {
  restore_start_dir();
  if (normal) {
    // Still in the results window, White on Black.
    if (nothing_found) {
      move_cursor(26, 6);
      write_text("No files found.");
    }
  } else {
    constexpr uint8_t kBlinkingLightGreen = 16 * 8 + kLightGreen;
    set_window(1, 1, 80, 25);
    set_background(kBlack);
    move_cursor(25, 9);
    set_foreground(kBlinkingLightGreen);
    write_text(" * ");
    set_foreground(kWhite);
    write_text("Aborted per user request.");
    set_foreground(kBlinkingLightGreen);
    write_text(" * ");
  }
  set_window(1, 1, 80, 25);
  move_cursor(28, 25);
  set_foreground(kWhite);
  set_background(kBlack);
  beep();
  pause_ms(70);
  beep();
  write_text(" Press any key to Exit. ");
  set_background(kMagenta);
  for (;;) {
    set_foreground(kYellow);
    for (uint8_t i = 8; i <= 27; ++i) {
      move_cursor(i, 25);
      write_text(kArrowRight);
      move_cursor(static_cast<uint8_t>(79 - i), 25);
      write_text(kArrowLeft);
      poll_exit_key();
    }
    pause_ms(130);
    set_foreground(kLightCyan);
    for (uint8_t i = 27; i >= 8; --i) {
      move_cursor(i, 25);
      write_text(kArrowLeft);
      move_cursor(static_cast<uint8_t>(79 - i), 25);
      write_text(kArrowRight);
      poll_exit_key();
    }
    pause_ms(110);
  }
}

void poll_exit_key() {
  move_cursor(1, 1);
  if (!key_waiting()) {
    pause_ms(40);
    return;
  }
  read_key();
  move_cursor(1, 25);
  set_background(kBlack);
  write_line_break();  // scrolls the whole screen up one row, leaving the prompt on row 24
  restore_and_exit();
}

}  // namespace pwk
