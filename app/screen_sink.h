// The search sink of the interactive program: hits go to the results window, unreadable files
// to the critical-file dialog.
#pragma once

#include "search/search_sink.h"

namespace pwk {

class ScreenSink : public SearchSink {
 public:
  void file_found(std::string_view line) override;
  void file_unreadable(std::string_view dir_path, std::string_view name) override;
};

}  // namespace pwk
