// The reading threads and the window of files between them and the walk.
#include "search/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include "platform/dos/dos_path.h"
#include "platform/dos/thread_start.h"

namespace pwk {
namespace {

constexpr int kMostThreads = 64;
constexpr uint64_t kFilesPerWaking = 8;
constexpr uint64_t kOutcomesPerWaking = 16;
constexpr int kLooksBeforeSleeping = 256;
// How long the walk waits for a file before it looks at the keyboard and the screen again.
constexpr std::chrono::milliseconds kLookAgainAfter{10};
// How long a search that is over waits for its threads to end.
constexpr std::chrono::milliseconds kWaitForReaders{20};

// A moment's wait of a thread that looks for work again, without a call to the kernel.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  for (int i = 0; i < 32; ++i) __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

int reading_threads() {
  const std::string value = get_env("PWK_THREADS");
  int threads = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || threads < 1) {
    // With more than four processors one is left to the walk, which then keeps up with the
    // threads; with fewer the threads are the slower part.
    const int processors = available_processors();
    threads = processors > 4 ? processors - 1 : processors;
  }
  // No more than the descriptors and the memory the process may take leave room for.
  threads = std::min({threads, kMostThreads, reading_thread_room()});
  return threads <= 1 ? 0 : threads;
}

// More threads take more files ahead to keep busy, each costing a few hundred bytes while it
// waits.
std::size_t window_for(int threads) {
  return std::clamp<std::size_t>(16 * static_cast<std::size_t>(threads * threads), 128, 4096);
}

// Between the walk and the threads: the files published, the next one a thread takes; a thread
// or the walk sleeps only when it has nothing to do, and is woken only then. Each count on a
// cache line of its own, as each is written by other threads than read it.
struct ReadAhead::Shared {
  // Each on cache lines of its own: the walk and a thread take turns with a slot, and two
  // threads read files of neighbouring slots at once.
  struct alignas(64) Slot {
    std::unique_ptr<QueuedFile> file;
    std::shared_ptr<const std::string> directory;
    std::string name;
    BlockScan scan;
    std::atomic<bool> done = false;
  };

  Shared(std::size_t window, const KeywordTables& tables, int looks)
      : tables(tables), looks_before_sleeping(looks), slots(window) {}

  void read_files(ScanBuffer* buffer);
  void wake_readers(bool all);
  // A file to read, or none once the search is over; waits while there is none yet.
  Slot* next_file();
  BlockScan scan(QueuedFile& file, ScanBuffer& buffer);

  const KeywordTables tables;
  const int looks_before_sleeping;
  std::vector<Slot> slots;
  alignas(64) std::atomic<uint64_t> published = 0;
  alignas(64) std::atomic<uint64_t> next_to_read = 0;
  alignas(64) std::atomic<int> sleeping_readers = 0;
  alignas(64) std::atomic<uint64_t> files_read = 0;
  alignas(64) std::atomic<uint64_t> wake_at = 0;  // the files read that wake the waiting walk
  std::atomic<bool> walk_waiting = false;
  alignas(64) std::atomic<bool> stopping = false;
  std::mutex mutex;
  std::condition_variable work;             // files to read, or the end
  std::condition_variable done;             // the file the walk waits for is read
  std::condition_variable threads_changed;  // a thread has started or ended
  std::size_t started = 0;                  // threads ready to read, under `mutex`
  std::size_t ended = 0;                    // threads gone, under `mutex`
  // One for each thread, made before it starts, and held as long as it runs.
  std::vector<std::unique_ptr<ScanBuffer>> buffers;
};

// Looking again costs a processor; it is worth it only while every thread and the walk have one.
ReadAhead::ReadAhead(int threads, std::size_t window, const KeywordTables& tables,
                     ScanBuffer& walk_buffer)
    : thread_count_(threads),
      walk_buffer_(walk_buffer),
      shared_(std::make_shared<Shared>(
          window, tables, threads < available_processors() ? kLooksBeforeSleeping : 0)) {}

ReadAhead::~ReadAhead() {
  Shared& shared = *shared_;
  std::unique_lock<std::mutex> lock(shared.mutex);
  shared.stopping = true;
  shared.work.notify_all();
  // A thread prepares itself through the installed DOS, which may be gone once the search is
  // over: that is waited for. Then each thread ends at its next block, and one that the host
  // keeps longer inside a call is left to end by itself.
  shared.threads_changed.wait(lock, [&] { return shared.started == threads_.size(); });
  const bool all_ended = shared.threads_changed.wait_for(
      lock, kWaitForReaders, [&] { return shared.ended == threads_.size(); });
  lock.unlock();
  for (std::thread& thread : threads_) {
    if (all_ended) {
      thread.join();
    } else {
      thread.detach();
    }
  }
}

bool ReadAhead::full() const {
  return pushed_ - taken_ == shared_->slots.size();
}

void ReadAhead::push(std::unique_ptr<QueuedFile> file, std::shared_ptr<const std::string> directory,
                     std::string name) {
  Shared& shared = *shared_;
  Shared::Slot& slot = shared.slots[pushed_ % shared.slots.size()];
  slot.file = std::move(file);
  slot.directory = std::move(directory);
  slot.name = std::move(name);
  slot.scan = BlockScan{};
  slot.done.store(false, std::memory_order_relaxed);
  shared.published.store(++pushed_);
  // Started once the first file is there: what it is opened beneath exists by then, also in the
  // descriptor table a thread takes for its own. What a thread needs is taken here, before it
  // starts; a thread or its memory that cannot be had leaves fewer threads, or none: the walk
  // then reads the files itself.
  if (!started_) {
    started_ = true;
    start_reading_threads([this] {
      try {
        threads_.reserve(static_cast<std::size_t>(thread_count_));
        shared_->buffers.reserve(static_cast<std::size_t>(thread_count_));
        for (int i = 0; i < thread_count_; ++i) {
          ScanBuffer* buffer = shared_->buffers.emplace_back(std::make_unique<ScanBuffer>()).get();
          threads_.emplace_back([shared = shared_, buffer] { shared->read_files(buffer); });
        }
      } catch (const std::system_error&) {
      } catch (const std::bad_alloc&) {
      }
    });
  }
  // A sleeping thread is woken for a few files at once, not for each: waking costs the walk more
  // than a small file costs a thread. The walk wakes them all before it waits itself.
  if (shared.sleeping_readers.load() > 0 &&
      pushed_ - shared.next_to_read.load() >= kFilesPerWaking) {
    shared.wake_readers(false);
  }
}

void ReadAhead::Shared::wake_readers(bool all) {
  if (sleeping_readers.load() == 0) return;
  const std::lock_guard<std::mutex> lock(mutex);
  if (all) {
    work.notify_all();
  } else {
    work.notify_one();
  }
}

bool ReadAhead::oldest_read() const {
  return !threads_.empty() &&
         shared_->slots[taken_ % shared_->slots.size()].done.load(std::memory_order_acquire);
}

std::optional<ReadAhead::Outcome> ReadAhead::take_oldest(
    const std::function<bool()>& keep_waiting) {
  Shared& shared = *shared_;
  Shared::Slot& slot = shared.slots[taken_ % shared.slots.size()];
  if (threads_.empty()) {
    slot.scan = shared.scan(*slot.file, walk_buffer_);
  } else if (!slot.done.load(std::memory_order_acquire)) {
    shared.wake_readers(true);
    // Woken once the oldest file and a few more are read: the walk then takes a run of
    // outcomes at once, rather than waking for each. Behind a long file, the oldest is taken
    // as soon as the walk looks again.
    const uint64_t target = taken_ + std::min<uint64_t>(kOutcomesPerWaking, pushed_ - taken_);
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.wake_at.store(target);
    shared.walk_waiting.store(true);
    while (!shared.done.wait_for(lock, kLookAgainAfter, [&] {
      return slot.done.load() && shared.files_read.load() >= target;
    }) && !slot.done.load()) {
      lock.unlock();
      const bool waiting = keep_waiting();
      lock.lock();
      if (!waiting) {
        shared.walk_waiting.store(false);
        return std::nullopt;
      }
    }
    shared.walk_waiting.store(false);
  }
  ++taken_;
  // The host path is built only for a file the sink will be told of.
  Outcome outcome{slot.scan, std::move(slot.directory), std::move(slot.name),
                  slot.scan.holds || slot.scan.error != 0 ? slot.file->host_path() : ""};
  slot.file.reset();
  return outcome;
}

// A thread that runs out of files looks again for a short while before it sleeps: the walk
// queues a file every few microseconds, and waking a thread costs the walk more than that.
ReadAhead::Shared::Slot* ReadAhead::Shared::next_file() {
  for (int looks = 0;; ++looks) {
    uint64_t next = next_to_read.load();
    while (next < published.load()) {
      if (next_to_read.compare_exchange_weak(next, next + 1)) return &slots[next % slots.size()];
    }
    if (stopping) return nullptr;
    if (looks < looks_before_sleeping) {
      relax();
      continue;
    }
    looks = 0;
    std::unique_lock<std::mutex> lock(mutex);
    sleeping_readers.fetch_add(1);
    work.wait(lock, [this] { return stopping || next_to_read.load() < published.load(); });
    sleeping_readers.fetch_sub(1);
    if (stopping) return nullptr;
  }
}

// Nothing here allocates memory: a thread that cannot have any more still reads.
void ReadAhead::Shared::read_files(ScanBuffer* buffer) {
  start_reading_thread();
  {
    const std::lock_guard<std::mutex> lock(mutex);
    ++started;
    threads_changed.notify_all();
  }
  while (Slot* slot = next_file()) {
    try {
      slot->scan = scan(*slot->file, *buffer);
    } catch (const std::bad_alloc&) {
      // Only the opening of a folder by its path, on a host without the call that does it in one
      // go, allocates.
      slot->scan = BlockScan{};
      slot->scan.error = kErrorInsufficientMemory;
    }
    slot->done.store(true);
    const uint64_t read = files_read.fetch_add(1) + 1;
    if (walk_waiting.load() && read >= wake_at.load()) {
      const std::lock_guard<std::mutex> lock(mutex);
      done.notify_one();
    }
  }
  const std::lock_guard<std::mutex> lock(mutex);
  ++ended;
  threads_changed.notify_all();
}

// The read-only and size tests, on the status the file has now, then the scan. A file is not
// opened once the search is over; one being read stops at its next block.
BlockScan ReadAhead::Shared::scan(QueuedFile& file, ScanBuffer& buffer) {
  BlockScan outcome;
  uint8_t attribute = 0;
  int64_t size = 0;
  // A file gone since its folder was listed is told of as its open would tell it.
  outcome.error = file.status(attribute, size);
  if (outcome.error != 0 || (attribute & (kReadOnly | kSystem)) || size < tables.key_len) {
    return outcome;
  }
  if (stopping) {
    outcome.stopped = true;
    return outcome;
  }
  outcome.error = file.open();
  if (outcome.error != 0) return outcome;
  outcome = scan_blocks(
      tables, buffer,
      [&file](uint8_t* destination, uint32_t count, uint16_t& error) {
        return file.read_block(destination, count, error);
      },
      [this] { return !stopping; });
  file.close();
  return outcome;
}

}  // namespace pwk
