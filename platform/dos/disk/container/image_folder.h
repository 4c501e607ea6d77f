// The folder of a container image, and the files the image names in it: the extent files of a
// VMDK, the parent of a differencing VHD or VMDK, the backing file of a qcow2. A name is followed
// only inside the folder: a relative one beneath it, through links only while they stay beneath
// it; an absolute one only where it names a file beneath the folder's own path. A name that
// leads anywhere else is never opened.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/disk/file_blocks.h"

namespace pwk {

// A name an image gives, in quotes, as a reason may show it: its control bytes and the bytes
// that are no UTF-8 escaped.
std::string quoted(std::string_view name);

class ImageFolder {
 public:
  ImageFolder() = default;
  ~ImageFolder();
  ImageFolder(const ImageFolder&) = delete;
  ImageFolder& operator=(const ImageFolder&) = delete;

  // Opens the folder that holds the image at `image_path` (the folder of the path as given, as
  // the emulators take it, not of a link's target). False, with the reason, when it cannot be
  // opened.
  bool open(const std::string& image_path, std::string& reason);
  // The same for the folder open at `folder_fd`, which holds the image at `image_path`.
  bool open_at(int folder_fd, const std::string& image_path, std::string& reason);

  // Opens the file that the image names as `name`, "/"-separated (a VHD's Windows names are
  // turned so first); `what` says what it is to the image ("its backing file"). Null, with
  // the reason in `reason`, when it leads out of the folder or cannot be opened.
  std::unique_ptr<FileBlocks> open_named(std::string_view name, const char* what,
                                         std::string& reason) const;

 private:
  // Takes the folder open at `fd` as the one that holds the image at `image_path`.
  bool take(int fd, const std::string& image_path, std::string& reason);

  int fd_ = -1;
  std::string lexical_path_;   // the folder's absolute path, links on it as they stand
  std::string resolved_path_;  // the same with every link resolved
};

}  // namespace pwk
