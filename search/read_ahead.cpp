// The reading threads and the window of files between them and the walk.
#include "search/read_ahead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <string_view>

#include "base/brief_lock.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/thread_start.h"

namespace pwk {
namespace {

constexpr int kMostThreads = 64;
// How long the walk waits for a run before it looks at the keyboard and the screen again.
constexpr std::chrono::milliseconds kLookAgainAfter{10};
// How long the walk gathers a run in one directory before it hands it on all the same.
constexpr int64_t kGatherAtMostMs = 10;
// How long a search that is over waits for its threads to end.
constexpr std::chrono::milliseconds kWaitForReaders{20};

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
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

// More threads take more runs ahead to keep busy, each slot costing a couple of kilobytes. Runs
// of small folders hold few files: fewer than 64 leave two threads waiting for the walk.
std::size_t window_for(int threads) {
  return std::clamp<std::size_t>(static_cast<std::size_t>(threads * threads), 64, 256);
}

// One slot of the window: up to kRunLength files of one directory, their names in one text, and
// their outcomes. Who owns it: the walk while it gathers the run; from publication the thread
// that claims it, but for the outcomes of the files it has counted in `files_ready`, which are
// the walk's to take; once it releases `finished`, the walk again, until it takes the last file and
// later gathers another run in the slot. On cache lines of its own, as two threads read runs of
// neighbouring slots at once.
struct alignas(64) ReadAhead::Run {
  std::shared_ptr<const QueuedDirectory> folder;  // null: each file is queued on its own
  std::array<std::unique_ptr<QueuedFile>, kRunLength> files;
  std::string directory;  // the walk's
  std::string names;      // every name of the run, one after another
  std::array<uint16_t, kRunLength + 1> name_starts{};
  std::array<std::string, kRunLength> host_paths;
  std::array<FileOutcome, kRunLength> outcomes;
  std::size_t count = 0;
  // How many of its files have their outcomes ready, in order: the walk takes those while the
  // thread reads on.
  std::atomic<uint32_t> files_ready = 0;
  std::binary_semaphore finished{0};  // released once every file of the run is read

  std::string_view name(std::size_t i) const {
    return std::string_view(names).substr(name_starts[i], name_starts[i + 1] - name_starts[i]);
  }
};

// Between the walk and the threads. The runs published, the walk's `published_`, and those claimed,
// `claimed`, are counted under `mutex`; a thread sleeps on `work` only when every published run
// is claimed; a sleeping thread is woken by the walk for a run it publishes only where no thread
// runs (never more than one a run), by a thread that takes a run while more wait, and all of
// them when the walk has to wait for a run while runs wait that no thread has taken. What holds at
// every moment (with `published_` and `taken_` counted by the walk):
//   taken_ <= published_, published <= taken_ + window: a slot is gathered into only once the run
//   before in it is taken;
//   claimed <= published: a thread takes only a published run, in the order of publication;
//   a run is taken whole only after its `finished` was released, so taken_ <= claimed while threads
//   run.
struct ReadAhead::Shared {
  Shared(std::size_t window, const KeywordTables& tables)
      : tables(tables), window(window), runs(std::make_unique<Run[]>(window)) {}

  Run& slot(uint64_t index) { return runs[index % window]; }
  void read_runs(ScanBuffer* buffer);
  // The next run to read, or none once the search is over; while there is none, lists
  // directories ahead of the walk in `buffer` as long as there are any, then sleeps.
  Run* next_run(ScanBuffer& buffer);
  void read_run(Run& run, ScanBuffer& buffer);
  // Has the files of `run` from `first` on read soon.
  void read_soon(Run& run, std::size_t first);
  // Wakes every sleeping thread while runs wait that no thread has taken.
  void wake_for_waiting_runs();
  bool open_when_tests_pass(QueuedFile& file, BlockScan& outcome);
  // `reader` says whether to ask if the file's first block is in memory, and is told when it is
  // not, before the thread waits.
  template <typename Reader>
  BlockScan scan(QueuedFile& file, ScanBuffer& buffer, Reader& reader);

  const KeywordTables tables;
  const std::size_t window;
  const std::unique_ptr<Run[]> runs;
  std::mutex mutex;
  std::condition_variable work;  // a run to read, or the end
  uint64_t published = 0;        // under `mutex`
  uint64_t claimed = 0;          // under `mutex`
  int sleeping = 0;              // threads waiting for work, under `mutex`
  int running = 0;               // threads reading runs (not waiting, nor listing), under `mutex`
  // Set under `mutex`, read also between two blocks of a file without it.
  std::atomic<bool> stopping = false;
  std::counting_semaphore<kMostThreads> started{0};  // a thread is ready to read
  std::counting_semaphore<kMostThreads> ended{0};    // a thread is gone
  // One for each thread, made before it starts, and held as long as it runs.
  std::vector<std::unique_ptr<ScanBuffer>> buffers;
  std::shared_ptr<ListingAhead> listing;  // set before the threads start
};

ReadAhead::ReadAhead(int threads, std::size_t window, const KeywordTables& tables,
                     ScanBuffer& walk_buffer)
    : thread_count_(threads),
      walk_buffer_(walk_buffer),
      shared_(std::make_shared<Shared>(window, tables)) {}

ReadAhead::~ReadAhead() {
  Shared& shared = *shared_;
  {
    const auto lock = lock_briefly(shared.mutex);
    shared.stopping = true;
  }
  shared.work.notify_all();
  // A thread prepares itself through the installed DOS, which may be gone once the search is
  // over: that is waited for, without a bound, since it is bounded by what a thread does before
  // it releases `started`: it takes a descriptor table of its own, a call that waits for
  // nothing outside the process, and counts itself under `mutex`, which is only ever held for
  // counts and never across a call to the host. Then each thread ends at its next block, and
  // one that the host keeps longer inside a call is left to end by itself.
  for (std::size_t i = 0; i < threads_.size(); ++i) shared.started.acquire();
  const auto deadline = std::chrono::steady_clock::now() + kWaitForReaders;
  bool all_ended = true;
  for (std::size_t i = 0; i < threads_.size() && all_ended; ++i) {
    all_ended = shared.ended.try_acquire_until(deadline);
  }
  for (std::thread& thread : threads_) {
    if (all_ended) {
      thread.join();
    } else {
      thread.detach();
    }
  }
}

void ReadAhead::list_ahead_with(std::shared_ptr<ListingAhead> listing) {
  assert(!started_);
  shared_->listing = std::move(listing);
}

std::size_t ReadAhead::open_count() const {
  return gathering_ ? shared_->slot(published_).count : 0;
}

bool ReadAhead::has_room(const QueuedDirectory* folder) const {
  if (gathering_) {
    const Run& run = shared_->slot(published_);
    if (run.folder.get() == folder && run.count < kRunLength) return true;
  }
  return published_ + (gathering_ ? 1 : 0) - taken_ < shared_->window;
}

ReadAhead::Run& ReadAhead::begin_run(std::string_view directory) {
  publish();
  assert(published_ - taken_ < shared_->window);
  Run& run = shared_->slot(published_);
  run.count = 0;
  run.files_ready.store(0, std::memory_order_relaxed);
  run.names.clear();
  run.directory.assign(directory);
  gathering_ = true;
  gathering_since_ms_ = steady_ms();
  return run;
}

ReadAhead::Run& ReadAhead::gathering_run(const QueuedDirectory* folder,
                                         std::string_view directory) {
  assert(has_room(folder));
  if (gathering_) {
    Run& run = shared_->slot(published_);
    if (run.folder.get() == folder && run.count < kRunLength) return run;
  }
  return begin_run(directory);
}

void ReadAhead::push(const std::shared_ptr<const QueuedDirectory>& folder,
                     std::string_view directory, std::string_view name) {
  Run& run = gathering_run(folder.get(), directory);
  if (run.count == 0) run.folder = folder;
  run.name_starts[run.count] = static_cast<uint16_t>(run.names.size());
  run.names.append(name);
  ++run.count;
  run.name_starts[run.count] = static_cast<uint16_t>(run.names.size());
  if (run.count == kRunLength) publish();
}

void ReadAhead::push(std::unique_ptr<QueuedFile> file, std::string_view directory,
                     std::string_view name) {
  Run& run = gathering_run(nullptr, directory);
  run.files[run.count] = std::move(file);
  run.name_starts[run.count] = static_cast<uint16_t>(run.names.size());
  run.names.append(name);
  ++run.count;
  run.name_starts[run.count] = static_cast<uint16_t>(run.names.size());
  if (run.count == kRunLength) publish();
}

void ReadAhead::publish() {
  if (!gathering_) return;
  gathering_ = false;
  Shared& shared = *shared_;
  ++published_;
  bool wake = false;
  {
    // The walk wakes a thread only when none runs: waking one costs the walk more than a run
    // costs a thread, a running thread takes the next run as soon as it is done with its own, a
    // thread that takes a run with more waiting wakes the next itself, and the walk wakes them
    // all only when it has to wait for a run.
    const auto lock = lock_briefly(shared.mutex);
    shared.published = published_;
    const uint64_t waiting = shared.published - shared.claimed;
    wake = shared.sleeping > 0 && shared.running == 0 && waiting > 0;
  }
  if (wake) shared.work.notify_one();
  // Started once the first run is there: what it is opened beneath exists by then, also in the
  // descriptor table a thread takes for its own.
  if (!started_) start_threads();
}

void ReadAhead::publish_when_due() {
  // The clock is read at one look in 32: a look costs the walk a few nanoseconds, the clock
  // more, and the walk looks at every entry.
  if (!gathering_ || ++looks_ % 32 != 0) return;
  if (steady_ms() - gathering_since_ms_ >= kGatherAtMostMs) publish();
}

// What a thread needs is taken here, before it starts; a thread or its memory that cannot be had
// leaves fewer threads, or none: the walk then reads the files itself.
void ReadAhead::start_threads() {
  started_ = true;
  start_reading_threads([this] {
    try {
      threads_.reserve(static_cast<std::size_t>(thread_count_));
      shared_->buffers.reserve(static_cast<std::size_t>(thread_count_));
      for (int i = 0; i < thread_count_; ++i) {
        ScanBuffer* buffer = shared_->buffers.emplace_back(std::make_unique<ScanBuffer>()).get();
        threads_.emplace_back([shared = shared_, buffer] { shared->read_runs(buffer); });
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  });
}

bool ReadAhead::oldest_ready() const {
  if (threads_.empty() || taken_ == published_) return false;
  return shared_->slot(taken_).files_ready.load(std::memory_order_acquire) > files_taken_;
}

const ReadAhead::TakenRun* ReadAhead::take_oldest(const std::function<bool()>& keep_waiting) {
  if (taken_ == published_) publish();
  Shared& shared = *shared_;
  Run& run = shared.slot(taken_);
  if (threads_.empty()) {
    shared.read_run(run, walk_buffer_);
    finished_taken_ = true;
  }
  // Woken once the whole run is read; behind a long file, what is read of it is taken as soon as
  // the walk looks again.
  uint32_t ready = run.files_ready.load(std::memory_order_acquire);
  if (ready == files_taken_ && !threads_.empty()) shared.wake_for_waiting_runs();
  while (ready == files_taken_) {
    if (!finished_taken_ && run.finished.try_acquire_for(kLookAgainAfter)) finished_taken_ = true;
    ready = run.files_ready.load(std::memory_order_acquire);
    if (ready == files_taken_ && !keep_waiting()) return nullptr;
  }
  // The host path is built only for a file the sink will be told of.
  for (std::size_t i = files_taken_; i < ready; ++i) {
    FileOutcome& outcome = run.outcomes[i];
    outcome.name = run.name(i);
    outcome.host_path = {};
    if (outcome.scan.holds || outcome.scan.error != 0) {
      run.host_paths[i] =
          run.folder ? run.folder->host_path(outcome.name) : run.files[i]->host_path();
      outcome.host_path = run.host_paths[i];
    }
    run.files[i].reset();
  }
  taken_run_ = {run.directory, std::span<const FileOutcome>(run.outcomes.data() + files_taken_,
                                                            ready - files_taken_)};
  files_taken_ = ready;
  if (files_taken_ == run.count) {
    // The thread releases the run right after it counts its last file.
    if (!finished_taken_) run.finished.acquire();
    finished_taken_ = false;
    run.folder.reset();
    files_taken_ = 0;
    ++taken_;
  }
  return &taken_run_;
}

ReadAhead::Run* ReadAhead::Shared::next_run(ScanBuffer& buffer) {
  std::unique_lock<std::mutex> lock = lock_briefly(mutex);
  while (listing && !stopping && claimed == published) {
    // A thread listing ahead counts as not running: a listing may take long on a slow disk,
    // and the walk then wakes a sleeping thread for a run it hands on meanwhile, whose hits
    // would otherwise wait for the listing's end.
    --running;
    lock.unlock();
    const bool listed =
        listing->list_next(reinterpret_cast<char*>(buffer.bytes), sizeof buffer.bytes);
    lock = lock_briefly(mutex);
    ++running;
    if (!listed) break;
  }
  if (!stopping && claimed == published) {
    --running;
    ++sleeping;
    work.wait(lock, [this] { return stopping || claimed < published; });
    --sleeping;
    ++running;
  }
  if (stopping) return nullptr;
  Run& run = slot(claimed++);
  const bool more = claimed < published && sleeping > 0;
  lock.unlock();
  if (more) work.notify_one();
  return &run;
}

void ReadAhead::Shared::wake_for_waiting_runs() {
  bool wake = false;
  {
    const auto lock = lock_briefly(mutex);
    wake = sleeping > 0 && claimed < published;
  }
  if (wake) work.notify_all();
}

// Nothing here allocates memory: a thread that cannot have any more still reads.
void ReadAhead::Shared::read_runs(ScanBuffer* buffer) {
  start_reading_thread();
  {
    const auto lock = lock_briefly(mutex);
    ++running;
  }
  started.release();
  while (Run* run = next_run(*buffer)) {
    read_run(*run, *buffer);
    run->finished.release();
  }
  ended.release();
}

void ReadAhead::Shared::read_run(Run& run, ScanBuffer& buffer) {
  // Each file of a folder read by its name is handed to this, on the thread's stack.
  struct FileScan : QueuedFileReader {
    FileScan(Shared& shared, Run& run, ScanBuffer& buffer)
        : shared(shared), run(run), buffer(buffer) {}
    void read(QueuedFile& file) override { outcome = shared.scan(file, buffer, *this); }
    // Only the first file of the run that is read is asked whether it is in memory: the
    // question costs a little more than a plain read, and the files of one folder are most often
    // all in memory or none. Where it is not, the run's later files are asked to be read soon,
    // before the thread waits for it: their reads are then in flight together, as the disk's
    // queue takes them, where the thread would wait for one at a time.
    bool asks_memory() { return !memory_asked && run.folder; }
    void first_block_not_in_memory() { shared.read_soon(run, index + 1); }
    Shared& shared;
    Run& run;
    ScanBuffer& buffer;
    std::size_t index = 0;
    bool memory_asked = false;
    BlockScan outcome;
  } file_scan(*this, run, buffer);
  for (std::size_t i = 0; i < run.count; ++i) {
    file_scan.index = i;
    file_scan.outcome = BlockScan{};
    try {
      if (run.folder) {
        run.folder->read_file(run.name(i), file_scan);
      } else {
        file_scan.read(*run.files[i]);
      }
    } catch (const std::bad_alloc&) {
      // Only the opening of a folder by its path, on a host without the call that does it in one
      // go, allocates.
      file_scan.outcome = BlockScan{};
      file_scan.outcome.error = kErrorInsufficientMemory;
    }
    run.outcomes[i].scan = file_scan.outcome;
    run.files_ready.store(static_cast<uint32_t>(i + 1), std::memory_order_release);
  }
}

void ReadAhead::Shared::read_soon(Run& run, std::size_t first) {
  // Each file that passes the tests of its status is opened, asked to be read soon and closed;
  // its outcome comes from its own turn, which makes those tests again.
  struct ReadSoon : QueuedFileReader {
    explicit ReadSoon(Shared& shared) : shared(shared) {}
    void read(QueuedFile& file) override {
      BlockScan ignored;
      if (!shared.open_when_tests_pass(file, ignored)) return;
      file.read_soon();
      file.close();
    }
    Shared& shared;
  } read_soon(*this);
  try {
    for (std::size_t i = first; i < run.count && !stopping; ++i) {
      run.folder->read_file(run.name(i), read_soon);
    }
  } catch (const std::bad_alloc&) {
    // Only asked ahead: each file is still read in its turn, which tells what keeps it unread.
  }
}

// The read-only and size tests, on the status the file has now (the read-only bit a file's own,
// as the walk takes it), then its opening. A file is not opened once the search is over.
bool ReadAhead::Shared::open_when_tests_pass(QueuedFile& file, BlockScan& outcome) {
  uint8_t attribute = 0;
  int64_t size = 0;
  // A file gone since its folder was listed is told of as its open would tell it.
  outcome.error = file.status(attribute, size);
  const bool read_only = (attribute & kReadOnly) && !file.medium_read_only();
  if (outcome.error != 0 || read_only || (attribute & kSystem) || size < tables.key_len) {
    return false;
  }
  if (stopping) {
    outcome.stopped = true;
    return false;
  }
  outcome.error = file.open();
  return outcome.error == 0;
}

// The tests and the opening, then the scan; one being read stops at its next block.
template <typename Reader>
BlockScan ReadAhead::Shared::scan(QueuedFile& file, ScanBuffer& buffer, Reader& reader) {
  BlockScan outcome;
  if (!open_when_tests_pass(file, outcome)) return outcome;
  // Asked of the first block only.
  bool ask = reader.asks_memory();
  reader.memory_asked = reader.memory_asked || ask;
  outcome = scan_blocks(
      tables, buffer,
      [&](uint8_t* destination, uint32_t count, uint16_t& error) {
        if (!ask) return file.read_block(destination, count, error);
        ask = false;
        bool in_memory = true;
        const uint32_t had = file.read_first_block_in_memory(destination, count, error, in_memory);
        if (error != 0 || in_memory) return had;
        reader.first_block_not_in_memory();
        const uint32_t rest = file.read_block(destination + had, count - had, error);
        return error != 0 ? 0 : had + rest;
      },
      [this] { return !stopping; });
  file.close();
  return outcome;
}

}  // namespace pwk
