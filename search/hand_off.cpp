// The keyword walk's files queued for the reading threads and their outcomes taken back in order.
#include "search/hand_off.h"

#include <new>
#include <string>

#include "search/keyword_scan.h"

namespace pwk {
namespace {

// The outcome of a file read ahead, taken in its place in the walk: the sink is asked whether
// to go on as often as the scan in the main flow would have asked it, a failure worth it or a
// denial is reported, a hit listed. False when the search is to stop there.
bool take_outcome(const ReadAhead::FileOutcome& outcome, std::string_view directory,
                  const SearchPlan& plan, SearchSink& sink) {
  for (uint32_t i = 0; i < outcome.scan.checks; ++i) {
    sink.flush_when_due();
    if (sink.stop_requested_between_blocks()) return false;
  }
  const uint16_t error = outcome.scan.error;
  const bool unreadable = error != 0 && is_critical(error);
  const bool denied = error != 0 && is_denial(error);
  if (!unreadable && !denied && !outcome.scan.holds) return true;
  std::string line;
  assign_result_line(line, plan.drive_spec, directory, outcome.name);
  const ReportedFile file{line, outcome.name, outcome.host_path};
  if (unreadable) sink.file_unreadable(file, error);
  if (denied) sink.access_denied(file, error);
  return !outcome.scan.holds || sink.file_found(file);
}

}  // namespace

std::unique_ptr<HandOff> HandOff::start(const SearchPlan& plan, SearchSink& sink,
                                        ScanBuffer& walk_buffer) {
  const int threads = reading_threads();
  if (threads == 0) return nullptr;
  try {
    return std::make_unique<HandOff>(plan, sink, threads, walk_buffer);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HandOff::HandOff(const SearchPlan& plan, SearchSink& sink, int threads, ScanBuffer& walk_buffer)
    : plan_(plan),
      sink_(sink),
      read_ahead_(threads, window_for(threads), plan.keyword_tables, walk_buffer),
      keep_waiting_([&sink] {
        sink.flush_when_due();
        return !sink.stop_requested();
      }) {}

HandOff::Queued HandOff::queue(const FoundEntry& entry, std::string_view directory) {
  // A folder whose files threads read by name, or else the file queued on its own.
  std::shared_ptr<const QueuedDirectory> folder = queued_directory(entry);
  std::unique_ptr<QueuedFile> file = folder ? nullptr : queue_for_reading(entry);
  if (!folder && !file) return Queued::kNo;
  // Where processors are to spare, the threads list directories ahead of the walk too.
  if (!listing_asked_) {
    listing_asked_ = true;
    if (available_processors() > 4) read_ahead_.list_ahead_with(list_ahead(entry));
  }
  while (!read_ahead_.has_room(folder.get())) {
    if (!take_oldest()) return Queued::kStopped;
  }
  if (folder) {
    read_ahead_.push(folder, directory, entry.name);
  } else {
    read_ahead_.push(std::move(file), directory, entry.name);
  }
  return Queued::kYes;
}

bool HandOff::take_oldest() {
  const ReadAhead::TakenRun* run = read_ahead_.take_oldest(keep_waiting_);
  stopped_ = !run;
  for (std::size_t i = 0; !stopped_ && i < run->files.size(); ++i) {
    stopped_ = !take_outcome(run->files[i], run->directory, plan_, sink_);
  }
  return !stopped_;
}

bool HandOff::take_all() {
  while (!read_ahead_.empty()) {
    if (!take_oldest()) return false;
  }
  return true;
}

bool HandOff::take_ready() {
  while (!read_ahead_.empty() && read_ahead_.oldest_ready()) {
    if (!take_oldest()) return false;
  }
  read_ahead_.publish_when_due();
  return true;
}

void HandOff::leave_directory() {
  read_ahead_.publish();
}

bool HandOff::finish(bool walked_to_end) {
  if (stopped_) return false;
  if (!walked_to_end) {
    take_ready();
    return false;
  }
  return take_all();
}

}  // namespace pwk
