// The results window: its frame, the paged list of result lines with the pause prompt before
// every 11th, and the screen's search sink that sends hits and unreadable files there.
#pragma once

#include <string_view>

#include "base/search_sink.h"

namespace pwk {

// Draws the framed results window and leaves it active, cleared, White on Black.
void open_results_window();
// Writes one result line in the results window, with the pause prompt before every 11th.
// False when the user ended the search with CTRL-C at the pause; the line is then not written.
bool list_result(std::string_view line);

class ScreenSink : public SearchSink {
 public:
  bool file_found(const ReportedFile& file) override;
  // The critical-file dialog, whatever the error: DOS shows it for every one.
  void file_unreadable(const ReportedFile& file, uint16_t error) override;
  // What was drawn goes to the terminal at once.
  void flush_when_due() override;
};

}  // namespace pwk
