// Reading ahead: the files of a keyword walk whose names passed the mask and the exclusions are
// tested, opened, read and scanned by reading threads, a window of them ahead of the walk; the
// walk takes their outcomes back one by one in its own order, so that everything it shows and
// does is what one thread would show and do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
// The files read ahead with `threads` threads: about 128 with 2, 4,096 with 16.
std::size_t window_for(int threads);

class ReadAhead {
 public:
  // A file the walk queued, with its outcome once read. A file the read-only or the size test
  // dropped has neither a hit nor an error.
  struct Outcome {
    BlockScan scan;
    std::shared_ptr<const std::string> directory;  // as the walk writes it, "\" to "\"
    std::string name, host_path;
  };

  // The window is taken here; std::bad_alloc when it cannot be had. The threads scan with a copy
  // of `tables` of their own, which lasts as long as the last of them; a file the threads could
  // not be started for is scanned in the main flow, in `walk_buffer`.
  ReadAhead(int threads, std::size_t window, const KeywordTables& tables, ScanBuffer& walk_buffer);
  // The threads stop at once, between two blocks of the files they read, and are gone; a thread
  // that the host holds inside one call longer than a moment (a file of a network that hangs)
  // is not waited for. It ends by itself, and what it still touches is its own until then.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool full() const;
  bool empty() const { return pushed_ == taken_; }
  // Queues `file`, with its directory and name; the threads start with the first.
  void push(std::unique_ptr<QueuedFile> file, std::shared_ptr<const std::string> directory,
            std::string name);
  // Whether the oldest file has been read, so that taking it does not wait.
  bool oldest_read() const;
  // The oldest file's outcome, once it has been read. While the walk waits for it,
  // `keep_waiting` is asked every few milliseconds; once it answers false, nothing is taken.
  std::optional<Outcome> take_oldest(const std::function<bool()>& keep_waiting);

 private:
  // The window and everything the threads touch, held by each of them as long as it runs.
  struct Shared;

  const int thread_count_;
  ScanBuffer& walk_buffer_;
  std::shared_ptr<Shared> shared_;
  uint64_t pushed_ = 0;  // the walk's own counts
  uint64_t taken_ = 0;
  bool started_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pwk
