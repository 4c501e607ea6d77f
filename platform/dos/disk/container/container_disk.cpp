// Opening the disk of a container and reading it through a pool of library handles.
#include "platform/dos/disk/container/container_disk.h"

#include <algorithm>

namespace pwk {
namespace {

// Called for the first chain and again for each further handle, with the same `files`; hence the
// rewind before the reader goes through them.
std::unique_ptr<LibraryChain> open_chain(DiskContent content, ContainerFiles& files,
                                         std::string& reason) {
  files.rewind();
  switch (content) {
    case DiskContent::kVhdFixed:
    case DiskContent::kVhdDynamic:
    case DiskContent::kVhdDifferencing:
      return open_vhd_chain(files, reason);
    case DiskContent::kVhdx:
      return open_vhdx_chain(files, reason);
    case DiskContent::kVmdkSparse:
    case DiskContent::kVmdkDescriptor:
      return open_vmdk_chain(files, reason);
    case DiskContent::kQcow:
    case DiskContent::kQcow2:
      return open_qcow_chain(files, reason);
    default:
      reason = std::string("it is ") + describe(content) + ", not a container";
      return nullptr;
  }
}

}  // namespace

// `first` is asked for its size and sharing before the body moves it into chains_. Moving the
// pointer leaves the chain where it is, so first_ stays valid. chains_ owns the chains, idle_
// lists those that no thread is using. A shared chain needs no second handle, and a limit below 1
// is raised to 1.
ContainerDisk::ContainerDisk(DiskContent content, std::unique_ptr<ImageFolder> folder,
                             std::unique_ptr<ContainerFiles> files,
                             std::unique_ptr<LibraryChain> first, int most_handles)
    : content_(content),
      size_(first->size()),
      first_(first.get()),
      shared_(first->shared()),
      folder_(std::move(folder)),
      files_(std::move(files)),
      most_handles_(shared_ ? 1 : std::max(1, most_handles)) {
  idle_.push_back(first.get());
  chains_.push_back(std::move(first));
}

// Members go in reverse order of declaration: the chains first, then the files they were opened
// over, then the folder.
ContainerDisk::~ContainerDisk() = default;

int ContainerDisk::handles() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(chains_.size());
}

// Takes an idle chain, else opens one while the limit allows, else waits. The opening runs under
// the lock, so two threads never go through files_ at once.
LibraryChain* ContainerDisk::take_handle() const {
  std::unique_lock lock(mutex_);
  while (idle_.empty()) {
    if (static_cast<int>(chains_.size()) < most_handles_) {
      // A new chain over the same files: their names were checked by the first.
      std::string reason;
      std::unique_ptr<LibraryChain> chain = open_chain(content_, *files_, reason);
      if (chain) {
        // The new chain goes straight to the caller and enters idle_ only through give_back.
        chains_.push_back(std::move(chain));
        return chains_.back().get();
      }
      // A failed opening lowers the limit to what is open, so that later reads don't try again:
      // with 2 of 4 open, it becomes 2. The first chain is in use then, so the wait below ends
      // when a reader gives one back.
      most_handles_ = static_cast<int>(chains_.size());
    }
    handle_free_.wait(lock);
  }
  LibraryChain* chain = idle_.back();
  idle_.pop_back();
  return chain;
}

void ContainerDisk::give_back(LibraryChain* chain) const {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(chain);
  }
  // Notified after the lock is released, so the woken thread needn't wait for it.
  handle_free_.notify_one();
}

BlockRead ContainerDisk::read(uint64_t offset, uint8_t* destination, std::size_t count) const {
  if (offset > size_ || count > size_ - offset) return BlockRead::kTruncated;
  if (count == 0) return BlockRead::kDone;
  // Needs no lock: first_ and shared_ are const, and a shared chain takes reads from several
  // threads.
  if (shared_) return first_->read(offset, destination, count);
  LibraryChain* chain = take_handle();
  const BlockRead result = chain->read(offset, destination, count);
  give_back(chain);
  return result;
}

std::unique_ptr<ContainerDisk> open_container_disk(const std::string& path, DiskContent content,
                                                   std::string& reason, int most_handles) {
  auto folder = std::make_unique<ImageFolder>();
  uint64_t bytes = 0;
  const int fd = open_image_file(path, bytes, reason);
  if (fd < 0) return nullptr;
  auto image = std::make_unique<FileBlocks>(fd, bytes);
  if (!folder->open(path, reason)) return nullptr;
  return open_container_disk(std::move(image), std::move(folder), content, reason, most_handles);
}

std::unique_ptr<ContainerDisk> open_container_disk(std::unique_ptr<FileBlocks> image,
                                                   std::unique_ptr<ImageFolder> folder,
                                                   DiskContent content, std::string& reason,
                                                   int most_handles) {
  // The files are given the folder by reference. It lives on the heap, so handing its pointer to
  // the disk below doesn't move it.
  auto files = std::make_unique<ContainerFiles>(std::move(image), *folder);
  std::unique_ptr<LibraryChain> first = open_chain(content, *files, reason);
  if (!first) return nullptr;
  const bool vmdk = content == DiskContent::kVmdkSparse || content == DiskContent::kVmdkDescriptor;
  return std::make_unique<ContainerDisk>(
      content, std::move(folder), std::move(files), std::move(first),
      vmdk ? std::min(most_handles, kMostVmdkHandles) : most_handles);
}

}  // namespace pwk
