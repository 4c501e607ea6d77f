// Reading ahead: the files of a keyword walk whose names passed the mask and the exclusions are
// tested, opened, read and scanned by reading threads, a window of them ahead of the walk, in
// runs of files of one directory; the walk takes their outcomes back a run at a time in its own
// order, so that everything it shows and does is what one thread would show and do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "search/keyword_scan.h"
#include "search/keyword_tables.h"
#include "search/scan_buffer.h"

namespace pwk {

// How many reading threads a keyword search uses: PWK_THREADS when it is a number from 1 up,
// else the processors the process may run on (one fewer when there are more than four); at
// most 64, and no more than the descriptors and memory the process may take leave room for.
// 1 means none: the walk tests and scans every file itself.
int reading_threads();
// The runs read ahead with `threads` threads: 64 with 2 to 8 (up to 1,024 files), 256 with 16.
std::size_t window_for(int threads);

class ReadAhead {
 public:
  static constexpr std::size_t kRunLength = 16;

  // A file the walk queued, with its outcome once read. A file the read-only or the size test
  // dropped has neither a hit nor an error. Its host path is there only for a hit or an error.
  struct FileOutcome {
    BlockScan scan;
    std::string_view name;
    std::string_view host_path;
  };
  // A run taken back: files of one directory, in the order the walk queued them.
  struct TakenRun {
    std::string_view directory;  // as the walk writes it, "\" to "\"
    std::span<const FileOutcome> files;
  };

  // The window of `window` runs is taken here; std::bad_alloc when it cannot be had. The threads
  // scan with a copy of `tables` of their own, which lasts as long as the last of them; a file
  // the threads could not be started for is scanned in the main flow, in `walk_buffer`.
  ReadAhead(int threads, std::size_t window, const KeywordTables& tables, ScanBuffer& walk_buffer);
  // The threads stop at once, between two blocks of the files they read, and are gone; a thread
  // that the host holds inside one call longer than a moment (a file of a network that hangs)
  // is not waited for. It ends by itself, and what it still touches is its own until then.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Has the threads list directories ahead of the walk through `listing` while no run waits;
  // before the first file is queued.
  void list_ahead_with(std::shared_ptr<ListingAhead> listing);

  bool empty() const { return published_ == taken_ && open_count() == 0; }
  // Whether a file of `folder` (null for a file queued on its own) can be queued without taking
  // a run back first: it joins the newest run, or the window has room for another.
  bool has_room(const QueuedDirectory* folder) const;
  // Queues the file `name` of the walk's `directory`, read through `folder` by its name or as
  // `file` on its own. It joins the run being gathered when that is of the same folder and not
  // full, else begins the next run. The walk gathers a run while it stays in one directory.
  void push(const std::shared_ptr<const QueuedDirectory>& folder, std::string_view directory,
            std::string_view name);
  void push(std::unique_ptr<QueuedFile> file, std::string_view directory, std::string_view name);
  // Hands the run being gathered to the threads: the walk leaves its directory, waits for it,
  // or has gathered it for longer than a moment.
  void publish();
  void publish_when_due();
  // Whether files of the oldest run not taken yet have their outcomes ready, so that taking them
  // does not wait.
  bool oldest_ready() const;
  // The outcomes of the oldest run's files read and not taken yet, once there is one; they stay
  // valid until the next push or take. The run is let go with its last file. While the walk
  // waits, `keep_waiting` is asked every few milliseconds; once it answers false, nothing is
  // taken and the result is null.
  const TakenRun* take_oldest(const std::function<bool()>& keep_waiting);

 private:
  // The window and everything the threads touch, held by each of them as long as it runs.
  struct Shared;
  struct Run;

  std::size_t open_count() const;
  Run& begin_run(std::string_view directory);
  Run& gathering_run(const QueuedDirectory* folder, std::string_view directory);
  void start_threads();

  const int thread_count_;
  ScanBuffer& walk_buffer_;
  std::shared_ptr<Shared> shared_;
  // The walk's own counts of runs: published ones, taken ones; whether a run is being gathered
  // in the slot after the last published; of the oldest run, the files taken and whether its
  // `finished` was taken.
  uint64_t published_ = 0;
  uint64_t taken_ = 0;
  bool gathering_ = false;
  int64_t gathering_since_ms_ = 0;
  uint32_t looks_ = 0;  // at the run being gathered, by publish_when_due
  uint32_t files_taken_ = 0;
  bool finished_taken_ = false;
  TakenRun taken_run_;
  bool started_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pwk
