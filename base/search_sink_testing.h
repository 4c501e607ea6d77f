// Test helper: a search sink that keeps what the search reported.
#pragma once

#include <string>
#include <vector>

#include "base/search_sink.h"

namespace pwk {

struct RecordingSink : SearchSink {
  std::vector<std::string> lines;       // the result lines of the hits
  std::vector<std::string> unreadable;  // the names of the files reported unreadable
  bool file_found(const ReportedFile& file) override {
    lines.emplace_back(file.line);
    return true;
  }
  void file_unreadable(const ReportedFile& file, uint16_t) override {
    unreadable.emplace_back(file.name);
  }
  void flush_when_due() override {}
};

}  // namespace pwk
