// The hand-off between the keyword walk and the reading threads: the files whose names passed
// are queued for the threads in the walk's order, and what the threads made of each is taken
// back in that order and told to the sink, so that the search shows and does what one thread
// would show and do.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/search_sink.h"
#include "platform/dos/dos.h"
#include "search/read_ahead.h"
#include "search/scan_buffer.h"
#include "search/search_plan.h"

namespace pwk {

class HandOff {
 public:
  // The hand-off of a keyword walk with the reading threads it may have; null with one thread,
  // or where there is no room for the window: the walk then tests and scans every file itself.
  // A file the threads could not be started for is scanned in the main flow, in `walk_buffer`.
  static std::unique_ptr<HandOff> start(const SearchPlan& plan, SearchSink& sink,
                                        ScanBuffer& walk_buffer);

  HandOff(const SearchPlan& plan, SearchSink& sink, int threads, ScanBuffer& walk_buffer);

  enum class Queued {
    kYes,      // the threads make its tests of the status and its scan
    kNo,       // it cannot be read elsewhere: the walk tests it itself, after take_all
    kStopped,  // the search was stopped while a run was taken back to make room
  };
  // Queues the file `entry` of the walk's `directory`, whose name passed its tests: in a run of
  // its folder's files, which the threads read by name, or on its own.
  Queued queue(const FoundEntry& entry, std::string_view directory);
  // Takes back every file queued, waiting for the threads where it must; false when the search
  // is to stop there.
  bool take_all();
  // Takes back every run read already, in order; the first still being read is left, and one
  // gathered for longer than a moment is handed on. False when the search is to stop there.
  bool take_ready();
  // The walk leaves the directory it was in: the run gathered there is handed on.
  void leave_directory();
  // Whether the search went to its end, once the walk has ended (`walked_to_end` or stopped):
  // after a walk to its end, every file queued is taken back; after a stop at an entry or in a
  // listing, those read already, and the search ends at the first still being read, as if its
  // scan had been stopped there.
  bool finish(bool walked_to_end);

 private:
  // Takes back what is read of the oldest run, waiting for it where nothing is.
  bool take_oldest();

  const SearchPlan& plan_;
  SearchSink& sink_;
  ReadAhead read_ahead_;
  // While a reading thread still reads the file whose outcome is next, what waits to be shown
  // goes out, and the sink may stop the search there, as it could have during that file's scan.
  const std::function<bool()> keep_waiting_;
  bool stopped_ = false;  // by the sink, at an outcome taken back
  bool listing_asked_ = false;
};

}  // namespace pwk
