// Hits to the results window, unreadable files to the critical-file dialog.
#include "app/screen_sink.h"

#include "platform/cp437.h"
#include "search/walk.h"
#include "ui/screens.h"

namespace pwk {

// Host names are shown in the console's code page, every byte as a glyph.
void ScreenSink::file_found(std::string_view line) {
  list_result(cp437_from_utf8(line));
}

void ScreenSink::file_unreadable(std::string_view, std::string_view name) {
  show_critical_file(cp437_from_utf8(name));
}

}  // namespace pwk
