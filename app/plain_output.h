// Plain output, when standard output is not a terminal: every hit as its host path on a line of
// its own, every message as one line on standard error, and an exit status that tells the
// outcome (0 listed, 1 nothing listed, 2 refused).
#pragma once

#include <string_view>

#include "search/search_sink.h"

namespace pwk {

class PlainSink : public SearchSink {
 public:
  void file_found(std::string_view line) override;
  void file_unreadable(std::string_view dir_path, std::string_view name) override;
};

// Writes "pwk: " and `message` as one line on standard error and marks the run as refused.
void report_refusal(std::string_view message);
// The exit status of a plain run that ends now.
int plain_exit_status();

}  // namespace pwk
