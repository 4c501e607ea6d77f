// The results window: its frame, the paged list of result lines with the pause prompt before
// every 11th, and the screen's search sink that sends hits and unreadable files there and hears
// CTRL-C for the search.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bounded_string.h"
#include "base/search_sink.h"

namespace pwk {

// Draws the framed results window and leaves it active, cleared, White on Black.
void open_results_window();

class ScreenSink : public SearchSink {
 public:
  // For a search of the drive `drive_spec`, which the critical-file dialog names.
  explicit ScreenSink(const BoundedString<2>& drive_spec) : drive_spec_(drive_spec) {}

  bool file_found(const ReportedFile& file) override;
  // The critical-file dialog, whatever the error: DOS shows it for every one.
  void file_unreadable(const ReportedFile& file, uint16_t error) override;
  // Nothing: DOS passes over what it may not read in silence, and such a folder gives no hits.
  void access_denied(const ReportedFile&, uint16_t) override {}
  // What was drawn goes to the terminal at once.
  void flush_when_due() override;
  bool stop_requested() override;
  bool stop_requested_between_blocks() override;

  // Writes one result line in the results window, with the pause prompt before every 11th.
  // False when the user ended the search with CTRL-C at the pause; the line is then not written.
  bool list_result(std::string_view line);
  // No result line has been written yet.
  bool nothing_found() const { return nothing_found_; }

 private:
  BoundedString<2> drive_spec_;
  uint16_t lines_since_pause_ = 0;  // result lines written since the last pause prompt
  bool nothing_found_ = true;
};

}  // namespace pwk
