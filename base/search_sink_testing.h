// Test helper: a search sink that keeps what the search reported.
#pragma once

#include <string>
#include <vector>

#include "base/search_sink.h"
#include "platform/dos.h"

namespace pwk {

struct RecordingSink : SearchSink {
  std::vector<std::string> lines;       // the result lines of the hits
  std::vector<std::string> unreadable;  // the names of the files reported unreadable
  bool file_found(std::string_view line, const FoundEntry&) override {
    lines.emplace_back(line);
    return true;
  }
  void file_unreadable(const FoundEntry& entry) override { unreadable.push_back(entry.name); }
  void flush_when_due() override {}
};

}  // namespace pwk
