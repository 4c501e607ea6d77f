// The disk inside an emulator's or a virtual machine's container, as a block source: a VHD
// (fixed, dynamic or differencing) and a qcow or qcow2 read by pwk itself, a VHDX by libvhdi, a
// VMDK (sparse, stream-optimized, flat or split, with its descriptor) by libvmdk. Every file of
// it is opened read-only, its access time kept where the user may, and never written; the files
// it names (extents, parents, backing files) only inside the image's folder. pwk's own readers
// are read by every thread at once; a library's handle serialises its reads behind a lock of
// its own, so threads read through handles of their own: a handle, with its caches, is opened
// for a thread when all are busy, up to a given number.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/container/image_folder.h"
#include "platform/dos/disk/container/library_chain.h"
#include "platform/dos/disk/disk_content.h"

namespace pwk {

class ContainerDisk : public BlockSource {
 public:
  ContainerDisk(DiskContent content, std::unique_ptr<ImageFolder> folder,
                std::unique_ptr<ContainerFiles> files, std::unique_ptr<LibraryChain> first,
                int most_handles);
  ~ContainerDisk() override;

  // What the container is.
  DiskContent content() const { return content_; }
  uint64_t size() const override { return size_; }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) const override;
  // How many library handles are open now.
  int handles() const;

 private:
  LibraryChain* take_handle() const;
  void give_back(LibraryChain* chain) const;

  DiskContent content_;
  uint64_t size_;
  // The first chain, and whether every thread reads it at once: set before any read, and so
  // read without the lock, which guards the chains opened later.
  LibraryChain* const first_;
  const bool shared_;
  std::unique_ptr<ImageFolder> folder_;
  std::unique_ptr<ContainerFiles> files_;
  mutable int most_handles_;
  mutable std::mutex mutex_;
  mutable std::condition_variable handle_free_;
  mutable std::vector<std::unique_ptr<LibraryChain>> chains_;
  mutable std::vector<LibraryChain*> idle_;
};

// How many library handles a container disk opens at most unless told: one for each reading
// thread is best where memory allows (14 threads read the disk of a VHDX of 1.5 GiB in 0.06 s
// through 14 handles, 0.30 s through one).
constexpr int kDefaultContainerHandles = 4;
// A VMDK's handle holds some 3.7 MiB of libvmdk's caches: two at most, so that the caches stay
// within 8 MiB (14 threads read the disk of a VMDK of 1.5 GiB in 0.48 s through two handles,
// 0.76 s through one, 0.24 s through four in 24 MiB).
constexpr int kMostVmdkHandles = 2;

// Opens the disk inside the container image `path`, which identify_disk_content found to be
// `content` (a container kind), with at most `most_handles` library handles (a drive gives its
// reading threads; a VMDK takes kMostVmdkHandles at most). Null, with the
// reason (a clause such as "its backing file \"/vm/base.qcow2\" is outside the image's folder,
// and pwk follows it only inside"), when it cannot be opened.
std::unique_ptr<ContainerDisk> open_container_disk(const std::string& path, DiskContent content,
                                                   std::string& reason,
                                                   int most_handles = kDefaultContainerHandles);
// The same for the container open as `image`, in `folder`, the folder that holds it.
std::unique_ptr<ContainerDisk> open_container_disk(std::unique_ptr<FileBlocks> image,
                                                   std::unique_ptr<ImageFolder> folder,
                                                   DiskContent content, std::string& reason,
                                                   int most_handles = kDefaultContainerHandles);

}  // namespace pwk
