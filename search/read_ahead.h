// Reading ahead: the files of a keyword walk whose names passed the mask and the exclusions are
// tested, opened, read and scanned by reading threads, a window of them ahead of the walk; the
// walk takes their outcomes back one by one in its own order, so that everything it shows and
// does is what one thread would show and do.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/bounded_string.h"
#include "platform/dos.h"
#include "search/keyword_scan.h"

namespace pwk {

// How many reading threads a keyword search uses: PWK_THREADS when it is a number from 1 up,
// else the processors the process may run on (one fewer when there are more than four); at
// most 64. 1 means none: the walk tests and scans every file itself.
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

  ReadAhead(int threads, std::size_t window, const Keyword& keyword);
  // The threads stop at once, between two blocks of the files they read, and are gone.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool full() const { return pushed_ - taken_ == slots_.size(); }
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
  // Each on cache lines of its own: the walk and a thread take turns with a slot, and two
  // threads read files of neighbouring slots at once.
  struct alignas(64) Slot {
    std::unique_ptr<QueuedFile> file;
    std::shared_ptr<const std::string> directory;
    std::string name;
    BlockScan scan;
    std::atomic<bool> done = false;
  };

  void read_files();
  void wake_readers(bool all);
  // A file to read, or none once the search is over; waits while there is none yet.
  Slot* next_file();
  BlockScan scan(QueuedFile& file, uint8_t* buffer);

  const Keyword keyword_;
  const int thread_count_;
  const int looks_before_sleeping_;
  std::vector<Slot> slots_;
  uint64_t pushed_ = 0;  // the walk's own counts
  uint64_t taken_ = 0;
  // Between the walk and the threads: the files published, the next one a thread takes; a
  // thread or the walk sleeps only when it has nothing to do, and is woken only then. Each on a
  // cache line of its own, as each is written by other threads than read it.
  alignas(64) std::atomic<uint64_t> published_ = 0;
  alignas(64) std::atomic<uint64_t> next_to_read_ = 0;
  alignas(64) std::atomic<int> sleeping_readers_ = 0;
  alignas(64) std::atomic<uint64_t> files_read_ = 0;
  alignas(64) std::atomic<uint64_t> wake_at_ = 0;  // the files read that wake the waiting walk
  std::atomic<bool> walk_waiting_ = false;
  alignas(64) std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::condition_variable work_;  // files to read, or the end
  std::condition_variable done_;  // the file the walk waits for is read
  std::vector<std::thread> threads_;
};

}  // namespace pwk
