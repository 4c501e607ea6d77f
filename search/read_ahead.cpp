// The reading threads and the window of files between them and the walk.
#include "search/read_ahead.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/run_state.h"
#include "platform/held_signals.h"

namespace pwk {
namespace {

constexpr int kMostThreads = 64;

// A window of about 128 files with 2 threads, 4,096 with 16: more threads take more files
// ahead to keep busy, each costing a few hundred bytes while it waits.
std::size_t window_for(int threads) {
  return std::clamp<std::size_t>(16 * static_cast<std::size_t>(threads * threads), 128, 4096);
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
    threads = available_processors();
  }
  threads = std::min(threads, kMostThreads);
  return threads <= 1 ? 0 : threads;
}

ReadAhead::ReadAhead(int threads, const BoundedString<16>& keyword)
    : keyword_(keyword), thread_count_(threads), slots_(window_for(threads)) {}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ReadAhead::push(std::unique_ptr<QueuedFile> file, std::string line, std::string name) {
  Slot& slot = slots_[pushed_ % slots_.size()];
  slot.file = std::move(file);
  slot.line = std::move(line);
  slot.name = std::move(name);
  slot.scan = BlockScan{};
  slot.done = false;
  ++pushed_;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    published_ = pushed_;
  }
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
  work_.notify_one();  // one file: one thread woken
}

ReadAhead::Outcome ReadAhead::take_oldest() {
  Slot& slot = slots_[taken_ % slots_.size()];
  if (threads_.empty()) {
    slot.scan = scan(*slot.file, run_state.scan_buffer);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&slot] { return slot.done; });
  }
  ++taken_;
  Outcome outcome{slot.scan, std::move(slot.line), std::move(slot.name), slot.file->host_path()};
  slot.file.reset();
  return outcome;
}

void ReadAhead::read_files() {
  start_reading_thread();
  const auto buffer = std::make_unique<ThreadBuffer>();
  for (;;) {
    uint64_t sequence;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || next_to_read_ < published_; });
      if (stopping_) return;
      sequence = next_to_read_++;
    }
    Slot& slot = slots_[sequence % slots_.size()];
    slot.scan = scan(*slot.file, buffer->bytes);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      slot.done = true;
    }
    done_.notify_one();
  }
}

// A file is not opened once the search is over; one being read stops at its next block.
BlockScan ReadAhead::scan(QueuedFile& file, uint8_t* buffer) {
  BlockScan outcome;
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
