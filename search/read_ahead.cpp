// The reading threads and the window of files between them and the walk.
#include "search/read_ahead.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string_view>

#include "base/run_state.h"
#include "platform/held_signals.h"

namespace pwk {
namespace {

constexpr int kMostThreads = 64;
constexpr uint64_t kFilesPerWaking = 8;
constexpr uint64_t kOutcomesPerWaking = 16;
constexpr int kLooksBeforeSleeping = 256;
// How long the walk waits for a file before it looks at the keyboard and the screen again.
constexpr std::chrono::milliseconds kLookAgainAfter{10};

// A moment's wait of a thread that looks for work again, without a call to the kernel.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  for (int i = 0; i < 32; ++i) __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// One block's buffer of a reading thread, where the kernel copies fastest.
struct alignas(kPage) ThreadBuffer {
  uint8_t bytes[kScanBufferSize];
};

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
  threads = std::min(threads, kMostThreads);
  return threads <= 1 ? 0 : threads;
}

// More threads take more files ahead to keep busy, each costing a few hundred bytes while it
// waits.
std::size_t window_for(int threads) {
  return std::clamp<std::size_t>(16 * static_cast<std::size_t>(threads * threads), 128, 4096);
}

// Looking again costs a processor; it is worth it only while every thread and the walk have one.
ReadAhead::ReadAhead(int threads, std::size_t window, const Keyword& keyword)
    : keyword_(keyword),
      thread_count_(threads),
      looks_before_sleeping_(threads < available_processors() ? kLooksBeforeSleeping : 0),
      slots_(window) {}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ReadAhead::push(std::unique_ptr<QueuedFile> file, std::shared_ptr<const std::string> directory,
                     std::string name) {
  Slot& slot = slots_[pushed_ % slots_.size()];
  slot.file = std::move(file);
  slot.directory = std::move(directory);
  slot.name = std::move(name);
  slot.scan = BlockScan{};
  slot.done.store(false, std::memory_order_relaxed);
  published_.store(++pushed_);
  // Started once the first file is there: what it is opened beneath exists by then, also in the
  // descriptor table a thread takes for its own.
  if (threads_.empty()) {
    with_signals_held_back([this] {
      for (int i = 0; i < thread_count_; ++i) {
        try {
          threads_.emplace_back(&ReadAhead::read_files, this);
        } catch (const std::system_error&) {
          break;  // fewer threads, or none: the walk then reads the files itself
        }
      }
    });
  }
  // A sleeping thread is woken for a few files at once, not for each: waking costs the walk more
  // than a small file costs a thread. The walk wakes them all before it waits itself.
  if (sleeping_readers_.load() > 0 && pushed_ - next_to_read_.load() >= kFilesPerWaking) {
    wake_readers(false);
  }
}

void ReadAhead::wake_readers(bool all) {
  if (sleeping_readers_.load() == 0) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (all) {
    work_.notify_all();
  } else {
    work_.notify_one();
  }
}

bool ReadAhead::oldest_read() const {
  return !threads_.empty() && slots_[taken_ % slots_.size()].done.load(std::memory_order_acquire);
}

std::optional<ReadAhead::Outcome> ReadAhead::take_oldest(
    const std::function<bool()>& keep_waiting) {
  Slot& slot = slots_[taken_ % slots_.size()];
  if (threads_.empty()) {
    slot.scan = scan(*slot.file, run_state.scan_buffer);
  } else if (!slot.done.load(std::memory_order_acquire)) {
    wake_readers(true);
    // Woken once the oldest file and a few more are read: the walk then takes a run of
    // outcomes at once, rather than waking for each. Behind a long file, the oldest is taken
    // as soon as the walk looks again.
    const uint64_t target = taken_ + std::min<uint64_t>(kOutcomesPerWaking, pushed_ - taken_);
    std::unique_lock<std::mutex> lock(mutex_);
    wake_at_.store(target);
    walk_waiting_.store(true);
    while (!done_.wait_for(lock, kLookAgainAfter, [&] {
      return slot.done.load() && files_read_.load() >= target;
    }) && !slot.done.load()) {
      lock.unlock();
      const bool waiting = keep_waiting();
      lock.lock();
      if (!waiting) {
        walk_waiting_.store(false);
        return std::nullopt;
      }
    }
    walk_waiting_.store(false);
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
ReadAhead::Slot* ReadAhead::next_file() {
  for (int looks = 0;; ++looks) {
    uint64_t next = next_to_read_.load();
    while (next < published_.load()) {
      if (next_to_read_.compare_exchange_weak(next, next + 1)) return &slots_[next % slots_.size()];
    }
    if (stopping_) return nullptr;
    if (looks < looks_before_sleeping_) {
      relax();
      continue;
    }
    looks = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    sleeping_readers_.fetch_add(1);
    work_.wait(lock, [this] { return stopping_ || next_to_read_.load() < published_.load(); });
    sleeping_readers_.fetch_sub(1);
    if (stopping_) return nullptr;
  }
}

void ReadAhead::read_files() {
  start_reading_thread();
  const auto buffer = std::make_unique<ThreadBuffer>();
  while (Slot* slot = next_file()) {
    slot->scan = scan(*slot->file, buffer->bytes);
    slot->done.store(true);
    const uint64_t read = files_read_.fetch_add(1) + 1;
    if (walk_waiting_.load() && read >= wake_at_.load()) {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }
}

// The read-only and size tests, on the status the file has now, then the scan. A file is not
// opened once the search is over; one being read stops at its next block.
BlockScan ReadAhead::scan(QueuedFile& file, uint8_t* buffer) {
  BlockScan outcome;
  uint8_t attribute = 0;
  int64_t size = 0;
  if (!file.status(attribute, size) || (attribute & (kReadOnly | kSystem)) ||
      size < run_state.key_len) {
    return outcome;
  }
  if (stopping_) {
    outcome.stopped = true;
    return outcome;
  }
  outcome.error = file.open();
  if (outcome.error != 0) return outcome;
  outcome = scan_blocks(
      keyword_, buffer,
      [&file](uint8_t* destination, uint32_t count, uint16_t& error) {
        return file.read_block(destination, count, error);
      },
      [this] { return !stopping_; });
  file.close();
  return outcome;
}

}  // namespace pwk
