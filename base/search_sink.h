// Where the search sends what it finds: the results window, or plain output. The search
// reports to it; the screen and plain output implement it.
#pragma once

#include <string_view>

namespace pwk {

// An entry found by the DOS directory search (platform/dos.h), with its host path.
struct FoundEntry;

class SearchSink {
 public:
  virtual ~SearchSink() = default;
  // A hit: its result line (drive_spec, the directory with its leading and trailing backslash,
  // the found name) and its entry. False when the user ended the search there.
  virtual bool file_found(std::string_view line, const FoundEntry& entry) = 0;
  // A file that cannot be opened or read for a reason other than a lock or a denial.
  virtual void file_unreadable(const FoundEntry& entry) = 0;
  // Called at every entry of the walk and every block of a scan, and before the walk starts:
  // output that has waited long enough goes out now.
  virtual void flush_when_due() = 0;
};

}  // namespace pwk
