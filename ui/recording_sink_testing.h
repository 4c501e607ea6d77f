// Test helper: a search sink that keeps what the search reported, and hears the keyboard as the
// screen's sink does.
#pragma once

#include <string>
#include <vector>

#include "ui/result_list.h"

namespace pwk {

struct RecordingSink : ScreenSink {
  explicit RecordingSink(const BoundedString<2>& drive_spec = BoundedString<2>("C:"))
      : ScreenSink(drive_spec) {}
  std::vector<std::string> lines;       // the result lines of the hits
  std::vector<std::string> unreadable;  // the names of the files reported unreadable
  std::vector<std::string> denied;      // the lines of the files and folders reported denied
  bool file_found(const ReportedFile& file) override {
    lines.emplace_back(file.line);
    return true;
  }
  void file_unreadable(const ReportedFile& file, uint16_t) override {
    unreadable.emplace_back(file.name);
  }
  void access_denied(const ReportedFile& file, uint16_t) override {
    denied.emplace_back(file.line);
  }
  void flush_when_due() override {}
};

}  // namespace pwk
