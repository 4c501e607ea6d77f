// The results window, its paged list and the screen's search sink.
#include "ui/result_list.h"

#include "platform/console/console.h"
#include "platform/shared/cp437.h"
#include "ui/box.h"
#include "ui/screens.h"

namespace pwk {

void open_results_window() {
  draw_box(6, 9, 75, 21, kWhite, kBlack, kLightCyan, kMagenta);
}

bool ScreenSink::list_result(std::string_view line) {
  nothing_found_ = false;
  if (lines_since_pause_ == 10) {
    lines_since_pause_ = 0;
    set_foreground(kLightGreen);
    write_text("Hit the space bar to continue or CTRL-C to exit.");
    set_foreground(kWhite);
    if (read_key() == kCtrlC) return false;
    move_cursor(1, cursor_row());
    clear_to_eol();
  }
  ++lines_since_pause_;
  write_glyphs(line);
  write_line_break();
  return true;
}

// Host names are shown in the console's code page, every byte as a glyph.
bool ScreenSink::file_found(const ReportedFile& file) {
  return list_result(cp437_from_utf8(file.line));
}

void ScreenSink::file_unreadable(const ReportedFile& file, uint16_t) {
  show_critical_file(cp437_from_utf8(file.name), drive_spec_);
}

void ScreenSink::flush_when_due() {
  flush_console();
}

bool ScreenSink::stop_requested() {
  return ctrl_c_typed();
}

bool ScreenSink::stop_requested_between_blocks() {
  return key_waiting() && read_key() == kCtrlC;
}

}  // namespace pwk
