// Directories listed ahead of the walk by reading threads.
#include "platform/dos/folder/listing_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "base/brief_lock.h"
#include "platform/dos/beneath_open.h"

namespace pwk {

void HostListingAhead::queue_locked(const std::string& relative, const Listing& listing,
                                    std::size_t first) {
  for (std::size_t i = listing.items.size(); i-- > first;) {
    const ListedName& item = listing.items[i];
    if (item.type != DT_DIR || mounts_.has_name(listing.name_of(item))) continue;
    if (waiting_.size() >= kMostWaiting) return;
    std::string below = relative.empty() ? std::string(listing.name_of(item))
                                         : relative + "/" + std::string(listing.name_of(item));
    if (pending_.contains(below) || made_.contains(below)) continue;
    pending_.emplace(below, State::kWaiting);
    waiting_.push_back(std::move(below));
  }
}

void HostListingAhead::queue_below(const std::string& relative, const Listing& listing,
                                   std::size_t first) {
  const auto lock = lock_briefly(mutex_);
  queue_locked(relative, listing, first);
}

// Whether the directory at `relative` is the one whose status is `listed`: after a listing that
// took longer than the walk trusts (HostDir::listed_in_place), the folder is looked for again.
bool HostListingAhead::still_at(const std::string& relative, const struct stat& listed) const {
  const int fd = open_beneath(base_->fd, relative.c_str(), O_PATH | O_DIRECTORY, Links::kRefused);
  if (fd < 0) return false;
  struct stat now {};
  const bool same =
      fstat(fd, &now) == 0 && now.st_dev == listed.st_dev && now.st_ino == listed.st_ino;
  close(fd);
  return same;
}

// Memory that cannot be had leaves the directory to the walk, which lists it itself.
bool HostListingAhead::list_next(char* room, std::size_t size) {
  std::string relative;
  try {
    {
      const auto lock = lock_briefly(mutex_);
      if (names_held_ >= kMostNames) return false;
      // A path the walk has listed itself since it was queued is passed over.
      while (relative.empty() && !waiting_.empty()) {
        auto found = pending_.find(waiting_.back());
        if (found != pending_.end() && found->second == State::kWaiting) {
          found->second = State::kListing;
          relative = std::move(waiting_.back());
        }
        waiting_.pop_back();
      }
      if (relative.empty()) return false;
    }
    Made made{0, 0, {}};
    bool listed = false;
    const int64_t opened_us = fine_now_us();
    if (const int fd = open_beneath(base_->fd, relative.c_str(), kDirFlags, Links::kRefused);
        fd >= 0) {
      struct stat status {};
      listed =
          fstat(fd, &status) == 0 && read_listing(fd, room, size, "*.*", made.listing, {}) == 0 &&
          (fine_now_us() - opened_us < HostDir::kListingTrustedUs || still_at(relative, status));
      made.device = status.st_dev;
      made.inode = status.st_ino;
      close(fd);
      if (listed) made.listing.sort_from(0);
    }
    const auto lock = lock_briefly(mutex_);
    const auto found = pending_.find(relative);
    const bool dropped = found->second == State::kDropped;
    pending_.erase(found);
    if (listed && !dropped) {
      queue_locked(relative, made.listing, 0);
      names_held_ += made.listing.items.size();
      made_.emplace(std::move(relative), std::move(made));
    }
  } catch (const std::bad_alloc&) {
    const auto lock = lock_briefly(mutex_);
    if (!relative.empty()) pending_.erase(relative);
  }
  return true;
}

bool HostListingAhead::take(const std::string& relative, dev_t device, ino_t inode, Listing& into) {
  Made made{0, 0, {}};
  {
    const auto lock = lock_briefly(mutex_);
    const auto found = made_.find(relative);
    if (found == made_.end()) {
      // Being listed still, or waiting: that listing is not wanted any more.
      const auto pending = pending_.find(relative);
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
    names_held_ -= made.listing.items.size();
  }
  // A directory put in the place of the one listed ahead is listed by the walk itself.
  if (made.device != device || made.inode != inode) return false;
  into.append(made.listing);
  return true;
}

}  // namespace pwk
