// Directories of a disk image listed ahead of the walk by reading threads.
#include "platform/dos/disk/image/image_listing_ahead.h"

#include <new>
#include <utility>

#include "base/brief_lock.h"

namespace pwk {

// Lists subdirectories on reading threads before the walk reaches them, and hands over each
// finished listing once. queue_below stacks the entries that entered_ accepts; list_next takes the
// top one, lists it without the lock and stacks what lies below it; take gives the walk the result
// or cancels the work. They share waiting_, pending_ and made_ under mutex_, which the caller of
// queue_locked must hold. Entries are pushed last to first: with subdirectories at 1 and 3, 3 is
// pushed first and 1 is listed first.
void ImageListingAhead::queue_locked(const std::shared_ptr<const DiskDirectory>& directory,
                                     std::size_t first) {
  for (std::size_t i = directory->size(); i-- > first;) {
    if (!entered_(directory->entry(i))) continue;
    if (waiting_.size() >= kMostWaiting) return;
    const Key key{directory.get(), i};
    if (pending_.contains(key) || made_.contains(key)) continue;
    pending_.emplace(key, State::kWaiting);
    waiting_.push_back({directory, i});
  }
  waiting_count_.store(waiting_.size(), std::memory_order_relaxed);
}

void ImageListingAhead::queue_below(const std::shared_ptr<const DiskDirectory>& directory,
                                    std::size_t first) {
  const auto lock = lock_briefly(mutex_);
  queue_locked(directory, first);
}

// Memory that cannot be had leaves the directory to the walk, which lists it itself.
bool ImageListingAhead::list_next(char*, std::size_t) {
  // A look without the lock, to keep idle threads off the mutex; the queue itself is checked again
  // under it.
  if (waiting_count_.load(std::memory_order_relaxed) == 0) return false;
  // The first threads to come list, and only they.
  thread_local const ImageListingAhead* listing_for = nullptr;
  if (listing_for != this) {
    // The load keeps latecomers from raising the counter at each call; fetch_add, which returns
    // the count before it, settles a race for the last place.
    if (listing_threads_.load(std::memory_order_relaxed) >= kMostListingThreads ||
        listing_threads_.fetch_add(1, std::memory_order_relaxed) >= kMostListingThreads) {
      return false;
    }
    listing_for = this;
  }
  Waiting next;
  try {
    {
      const auto lock = lock_briefly(mutex_);
      if (entries_held_ >= kMostEntries) return false;
      // A directory the walk has listed itself since it was queued is passed over.
      while (!next.parent && !waiting_.empty()) {
        auto found = pending_.find({waiting_.back().parent.get(), waiting_.back().index});
        if (found != pending_.end() && found->second == State::kWaiting) {
          found->second = State::kListing;
          next = std::move(waiting_.back());
        }
        waiting_.pop_back();
      }
      waiting_count_.store(waiting_.size(), std::memory_order_relaxed);
      if (!next.parent) return false;
    }
    std::unique_ptr<DiskDirectory> listed;
    // Read without the lock, so that the walk and other threads go on meanwhile.
    const uint16_t error = next.parent->enter(next.index, listed);
    std::shared_ptr<const DiskDirectory> child = std::move(listed);
    std::shared_ptr<DirectoryFiles> files;
    if (child) {
      files = std::make_shared<DirectoryFiles>();
      if (!files->index(*child)) files.reset();
    }
    const auto lock = lock_briefly(mutex_);
    // The key is made before next.parent is moved away below.
    const Key key{next.parent.get(), next.index};
    // The entry is still there: take only marks one that is being listed as dropped, and leaves
    // its removal to this thread.
    const auto found = pending_.find(key);
    const bool dropped = found->second == State::kDropped;
    pending_.erase(found);
    if (!dropped) {
      if (child) {
        queue_locked(child, 0);
        entries_held_ += child->size();
      }
      // A failed listing is kept too, with a null child, so the walk receives its error. The
      // parent held here keeps its address, part of the key, from being reused.
      made_.emplace(key, Made{std::move(next.parent), std::move(child), error, std::move(files)});
    }
  } catch (const std::bad_alloc&) {
    const auto lock = lock_briefly(mutex_);
    if (next.parent) pending_.erase({next.parent.get(), next.index});
  }
  return true;
}

bool ImageListingAhead::take(const DiskDirectory& directory, std::size_t index,
                             std::shared_ptr<const DiskDirectory>& child, uint16_t& error,
                             std::shared_ptr<const DirectoryFiles>& files) {
  const Key key{&directory, index};
  // Declared outside the lock's scope, so a parent directory released with it is freed after the
  // mutex is unlocked.
  Made made;
  {
    const auto lock = lock_briefly(mutex_);
    const auto found = made_.find(key);
    if (found == made_.end()) {
      // Being listed still, or waiting: that listing is not wanted any more.
      const auto pending = pending_.find(key);
      if (pending != pending_.end()) {
        if (pending->second == State::kWaiting) {
          pending_.erase(pending);
        } else {
          pending->second = State::kDropped;
        }
      }
      return false;
    }
    made = std::move(found->second);
    made_.erase(found);
    if (made.child) entries_held_ -= made.child->size();
  }
  child = std::move(made.child);
  error = made.error;
  files = std::move(made.files);
  return true;
}

}  // namespace pwk
