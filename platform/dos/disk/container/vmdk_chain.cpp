// A chain of libvmdk handles: a VMDK's descriptor (a text file, or the one inside a sparse
// extent), the extent files it names, and for a differencing disk its parents. libvmdk opens
// extent files by the names in the descriptor, in the working folder or one it is given, with
// their folders cut off, when it is asked to; here each extent is taken by ContainerFiles instead,
// inside the image's folder, and handed over as a pool of handles. Parents are opened the same
// way; libvmdk refuses to read a disk whose parent is not set.
#include <libvmdk.h>

#include "platform/dos/disk/container/bfio_file.h"
#include "platform/dos/disk/container/library_chain.h"
#include "platform/dos/disk/disk_content.h"

namespace pwk {
namespace {

using VmdkError = LibraryError<libvmdk_error_t, libvmdk_error_backtrace_sprint, libvmdk_error_free>;

struct VmdkLink {
  libvmdk_handle_t* handle = nullptr;
  libbfio_pool_t* extents = nullptr;
};

class VmdkChain : public LibraryChain {
 public:
  ~VmdkChain() override {
    for (VmdkLink& link : links_) {
      if (link.handle != nullptr) {
        libvmdk_handle_close(link.handle, nullptr);
        libvmdk_handle_free(&link.handle, nullptr);
      }
      if (link.extents != nullptr) {
        libbfio_pool_close_all(link.extents, nullptr);
        libbfio_pool_free(&link.extents, nullptr);
      }
    }
  }
  uint64_t size() const override { return size_; }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) override {
    if (offset > size_ || count > size_ - offset) return BlockRead::kTruncated;
    const ssize_t n = libvmdk_handle_read_buffer_at_offset(
        links_.front().handle, destination, count, static_cast<off64_t>(offset), nullptr);
    return n == static_cast<ssize_t>(count) ? BlockRead::kDone : BlockRead::kFailed;
  }

  // Opens the descriptor in `file` as the next link, and the extents it names.
  bool add(const FileBlocks& file, ContainerFiles& files, std::string& reason) {
    VmdkLink& link = links_.emplace_back();
    VmdkError error;
    if (libvmdk_handle_initialize(&link.handle, error.out()) != 1) {
      reason = "it cannot be read (out of memory)";
      return false;
    }
    libbfio_handle_t* descriptor = new_bfio_handle(file);
    const int opened = descriptor == nullptr
                           ? -1
                           : libvmdk_handle_open_file_io_handle(link.handle, descriptor,
                                                                LIBVMDK_OPEN_READ, error.out());
    free_bfio_handle(descriptor);
    if (opened != 1) {
      reason = "libvmdk cannot read it: " + error.message("its descriptor is damaged");
      return false;
    }
    if (!open_extents(link, file, files, reason)) return false;
    if (links_.size() == 1 &&
        libvmdk_handle_get_media_size(link.handle, &size_, error.out()) != 1) {
      reason = "libvmdk cannot read it: " + error.message("it gives no size");
      return false;
    }
    return true;
  }

  // The name of the last link's parent: false when it has none, or with the reason.
  bool parent_name(std::string& name, std::string& reason) {
    VmdkError error;
    uint32_t parent = 0;
    const int has =
        libvmdk_handle_get_parent_content_identifier(links_.back().handle, &parent, error.out());
    if (has != 1 || parent == 0xFFFFFFFF) return false;
    std::size_t bytes = 0;
    if (libvmdk_handle_get_utf8_parent_filename_size(links_.back().handle, &bytes, error.out()) !=
            1 ||
        bytes <= 1) {
      reason = "it names no parent disk";
      return false;
    }
    name.assign(bytes, '\0');
    if (libvmdk_handle_get_utf8_parent_filename(links_.back().handle,
                                                reinterpret_cast<uint8_t*>(name.data()), bytes,
                                                error.out()) != 1) {
      reason = "the name of its parent cannot be read: " + error.message("it is damaged");
      return false;
    }
    name.resize(bytes - 1);
    return true;
  }

  bool link_parent(std::string& reason) {
    VmdkError error;
    if (libvmdk_handle_set_parent_handle(links_[links_.size() - 2].handle, links_.back().handle,
                                         error.out()) != 1) {
      reason = "libvmdk cannot take its parent: " + error.message("it is not its parent");
      return false;
    }
    return true;
  }

 private:
  bool open_extents(VmdkLink& link, const FileBlocks& file, ContainerFiles& files,
                    std::string& reason) {
    VmdkError error;
    int count = 0;
    if (libvmdk_handle_get_number_of_extents(link.handle, &count, error.out()) != 1 || count <= 0) {
      reason = "its descriptor names no extent";
      return false;
    }
    if (libbfio_pool_initialize(&link.extents, count, LIBBFIO_POOL_UNLIMITED_NUMBER_OF_OPEN_HANDLES,
                                nullptr) != 1) {
      reason = "it cannot be read (out of memory)";
      return false;
    }
    // A sparse extent whose own descriptor names one extent is that extent itself.
    const bool itself = count == 1 && identify_disk_content(file) == DiskContent::kVmdkSparse;
    for (int i = 0; i < count; ++i) {
      std::string name;
      if (!extent_name(link, i, name, reason)) return false;
      if (name.empty()) continue;  // an extent of zeros
      const FileBlocks* extent =
          itself ? &file : files.take(name, "its extent file", false, reason);
      if (extent == nullptr) return false;
      libbfio_handle_t* handle = new_bfio_handle(*extent);
      if (handle == nullptr ||
          libbfio_pool_set_handle(link.extents, i, handle, LIBBFIO_OPEN_READ, nullptr) != 1) {
        free_bfio_handle(handle);
        reason = "it cannot be read (out of memory)";
        return false;
      }
    }
    if (libvmdk_handle_open_extent_data_files_file_io_pool(link.handle, link.extents,
                                                           error.out()) != 1) {
      reason = "libvmdk cannot read its extents: " + error.message("they are damaged");
      return false;
    }
    return true;
  }

  // The file name of extent `index`; empty for an extent of zeros, which has none.
  static bool extent_name(VmdkLink& link, int index, std::string& name, std::string& reason) {
    VmdkError error;
    libvmdk_extent_descriptor_t* extent = nullptr;
    if (libvmdk_handle_get_extent_descriptor(link.handle, index, &extent, error.out()) != 1) {
      reason = "libvmdk cannot read its descriptor: " + error.message("it is damaged");
      return false;
    }
    int type = 0;
    std::size_t bytes = 0;
    bool named = libvmdk_extent_descriptor_get_type(extent, &type, nullptr) == 1;
    if (named && type != LIBVMDK_EXTENT_TYPE_ZERO) {
      named = libvmdk_extent_descriptor_get_utf8_filename_size(extent, &bytes, nullptr) == 1 &&
              bytes > 1;
      name.assign(named ? bytes : 0, '\0');
      named = named && libvmdk_extent_descriptor_get_utf8_filename(
                           extent, reinterpret_cast<uint8_t*>(name.data()), bytes, nullptr) == 1;
      name.resize(named ? bytes - 1 : 0);
    }
    libvmdk_extent_descriptor_free(&extent, nullptr);
    if (!named) reason = "the name of its extent " + std::to_string(index + 1) + " cannot be read";
    return named;
  }

  std::vector<VmdkLink> links_;
  size64_t size_ = 0;
};

}  // namespace

std::unique_ptr<LibraryChain> open_vmdk_chain(ContainerFiles& files, std::string& reason) {
  auto chain = std::make_unique<VmdkChain>();
  if (!chain->add(files.image(), files, reason)) return nullptr;
  for (std::string name; chain->parent_name(name, reason);) {
    const FileBlocks* parent = files.take(name, "its parent disk", true, reason);
    if (parent == nullptr) return nullptr;
    const DiskContent content = identify_disk_content(*parent);
    if (content != DiskContent::kVmdkSparse && content != DiskContent::kVmdkDescriptor) {
      reason = "its parent disk " + quoted(name) + " is " + describe(content) + ", not a VMDK";
      return nullptr;
    }
    std::string why;
    if (!chain->add(*parent, files, why)) {
      reason = "its parent disk " + quoted(name) + " cannot be read: " + why;
      return nullptr;
    }
    if (!chain->link_parent(reason)) return nullptr;
  }
  if (!reason.empty()) return nullptr;
  return chain;
}

}  // namespace pwk
