// Hits to the results window, unreadable files to the critical-file dialog.
#include "app/screen_sink.h"

#include "search/walk.h"
#include "ui/screens.h"

namespace pwk {

void ScreenSink::file_found(std::string_view line) { list_result(line); }

void ScreenSink::file_unreadable(std::string_view, std::string_view name) {
  show_critical_file(name);
}

}  // namespace pwk
