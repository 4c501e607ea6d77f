// Reading ahead: the files of a keyword walk that passed every test but the scan are opened,
// read and scanned by reading threads, a window of them ahead of the walk; the walk takes their
// outcomes back one by one in its own order, so that everything it shows and does is what one
// thread would show and do.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/bounded_string.h"
#include "platform/dos.h"
#include "search/keyword_scan.h"

namespace pwk {

// How many reading threads a keyword search uses: PWK_THREADS when it is a number from 1 up,
// else the processors the process may run on; at most 64. 1 means none: the walk scans every
// file itself.
int reading_threads();

class ReadAhead {
 public:
  // A file the walk queued, with its outcome once read.
  struct Outcome {
    BlockScan scan;
    std::string line, name, host_path;
  };

  ReadAhead(int threads, const BoundedString<16>& keyword);
  // The threads stop at once, between two blocks of the files they read, and are gone.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool full() const { return pushed_ - taken_ == slots_.size(); }
  bool empty() const { return pushed_ == taken_; }
  // Queues `file`, with its result line and name; the threads start with the first.
  void push(std::unique_ptr<QueuedFile> file, std::string line, std::string name);
  // The oldest file's outcome, once it has been read.
  Outcome take_oldest();

 private:
  struct Slot {
    std::unique_ptr<QueuedFile> file;
    std::string line, name;
    BlockScan scan;
    bool done = false;
  };

  void read_files();
  BlockScan scan(QueuedFile& file, uint8_t* buffer);

  const BoundedString<16> keyword_;
  const int thread_count_;
  std::vector<Slot> slots_;
  uint64_t pushed_ = 0;  // the walk's own counts
  uint64_t taken_ = 0;
  std::mutex mutex_;
  std::condition_variable work_;  // files to read, or the end
  std::condition_variable done_;  // a file read
  uint64_t published_ = 0;        // under mutex_: the files the threads may take
  uint64_t next_to_read_ = 0;     // under mutex_
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pwk
