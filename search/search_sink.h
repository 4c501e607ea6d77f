// Where the search sends what it finds: the results window, or plain output.
#pragma once

#include <string_view>

namespace pwk {

class SearchSink {
 public:
  virtual ~SearchSink() = default;
  // A hit: drive_spec, the directory (leading and trailing backslash) and the found name.
  virtual void file_found(std::string_view line) = 0;
  // A file that cannot be opened or read for a reason other than a lock or a denial.
  virtual void file_unreadable(std::string_view dir_path, std::string_view name) = 0;
};

}  // namespace pwk
