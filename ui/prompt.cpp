// The search-string prompt and its one-line editor.
#include "ui/prompt.h"

#include "platform/console/console.h"
#include "platform/shared/cp437.h"
#include "ui/box.h"

namespace pwk {

void prompt_keyword(Keyword& keyword) {
  draw_box(13, 10, 65, 14, kWhite, kBlue, kWhite, kRed);
  set_cursor_shape(0);
  BoundedString<16> typed;
  do {
    move_cursor(2, 2);
    write_text("Enter search string to find -> ");
    clear_to_eol();  // also wipes the field of the previous attempt
    edit_line(15, typed);
    if (typed.size() < 2) beep();
  } while (typed.size() < 2);
  // The same bytes as the keyword given on the command line: what the host's text of it is.
  keyword.assign(host_text_from_typed(typed));
  set_cursor_shape(1);
  set_window(1, 1, 80, 25);
}

void edit_line(uint16_t max, BoundedString<16>& text) {
  text.clear();
  const uint8_t saved_attribute = text_attribute();
  set_foreground(kBlack);
  set_background(kWhite);  // taken mod 8: LightGray
  for (uint16_t i = 0; i < max; ++i) write_text(' ');
  move_cursor(static_cast<uint8_t>(cursor_column() - max), cursor_row());
  uint8_t key;
  do {
    key = read_key();
    if (key == kBackspace) {
      if (text.empty()) {
        beep();
      } else {
        text.drop_back();
        move_cursor(static_cast<uint8_t>(cursor_column() - 1), cursor_row());
        write_text(' ');
        move_cursor(static_cast<uint8_t>(cursor_column() - 1), cursor_row());
      }
    } else if (key != kEnter) {
      if (text.size() < max) {
        text.append(static_cast<char>(key));
        write_text(static_cast<char>(key));
      } else {
        beep();
      }
    }
  } while (key != kEnter);
  set_text_attribute(saved_attribute);
}

}  // namespace pwk
