// The results window, its paged list and the screen's search sink.
#include "ui/result_list.h"

#include "base/run_state.h"
#include "platform/console/console.h"
#include "platform/shared/cp437.h"
#include "ui/box.h"
#include "ui/screens.h"

namespace pwk {

void open_results_window() {
  draw_box(6, 9, 75, 21, kWhite, kBlack, kLightCyan, kMagenta);
}

bool list_result(std::string_view line) {
  run_state.nothing_found = false;
  if (run_state.lines_since_pause == 10) {
    run_state.lines_since_pause = 0;
    set_foreground(kLightGreen);
    write_text("Hit the space bar to continue or CTRL-C to exit.");
    set_foreground(kWhite);
    if (read_key() == 3) return false;
    move_cursor(1, cursor_row());
    clear_to_eol();
  }
  ++run_state.lines_since_pause;
  write_glyphs(line);
  write_line_break();
  return true;
}

// Host names are shown in the console's code page, every byte as a glyph.
bool ScreenSink::file_found(const ReportedFile& file) {
  return list_result(cp437_from_utf8(file.line));
}

void ScreenSink::file_unreadable(const ReportedFile& file, uint16_t) {
  show_critical_file(cp437_from_utf8(file.name));
}

void ScreenSink::flush_when_due() {
  flush_console();
}

}  // namespace pwk
