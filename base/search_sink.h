// Where the search sends what it finds, and where it learns that it is to stop: the results
// window, or plain output. The search reports to it and asks it; the screen and plain output
// implement it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pwk {

// A file the search tells of: its result line (drive_spec, the directory with its leading and
// trailing backslash, the name), its name as the host gives it, and the host's path of it.
struct ReportedFile {
  std::string_view line;
  std::string_view name;
  std::string_view host_path;
};

class SearchSink {
 public:
  virtual ~SearchSink() = default;
  // A hit. False when the search is to end there (the user ended it at the pause).
  virtual bool file_found(const ReportedFile& file) = 0;
  // A file that cannot be opened or read for a reason other than a lock or a denial, with the
  // DOS error that says why; or a folder that cannot be listed for want of descriptors (error
  // 4), with its line and path without a closing separator (its host path may then be empty).
  virtual void file_unreadable(const ReportedFile& file, uint16_t error) = 0;
  // A file that cannot be opened or read, or a folder that cannot be listed, because the host
  // denies it or holds it locked (DOS errors 5, 32, 33 and 65), as file_unreadable names it.
  // DOS passes over such a file in silence.
  virtual void access_denied(const ReportedFile& file, uint16_t error) = 0;
  // Called at every entry of the walk and every block of a scan, and before the walk starts:
  // output that has waited long enough goes out now.
  virtual void flush_when_due() = 0;
  // Whether the search is to end now, asked at every entry of the walk, between two reads of a
  // folder's entries and while the walk waits for a file read ahead. On the screen: CTRL-C was
  // typed (it and the keys before it are dropped; any other key waits for the pause).
  virtual bool stop_requested() = 0;
  // The same, asked before every block of a file's scan after the first. On the screen: CTRL-C
  // was waiting; any other key waiting then is read and dropped.
  virtual bool stop_requested_between_blocks() = 0;
};

}  // namespace pwk
