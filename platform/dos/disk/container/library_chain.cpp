// The files of a container, taken in the order its chains meet them.
#include "platform/dos/disk/container/library_chain.h"

#include <sys/stat.h>

#include <cstring>

namespace pwk {
namespace {

bool same_file(const FileBlocks& a, const FileBlocks& b) {
  // An inode number is unique only within its device, so both are compared. This finds the same
  // file under another name or through a link.
  struct stat one, other;
  return fstat(a.fd(), &one) == 0 && fstat(b.fd(), &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

}  // namespace

ContainerFiles::ContainerFiles(std::unique_ptr<FileBlocks> image, const ImageFolder& folder)
    : folder_(folder) {
  files_.push_back(std::move(image));
}

const FileBlocks* ContainerFiles::take(std::string_view name, const char* what, bool is_parent,
                                       std::string& reason) {
  // A chain opened after rewind() is served by position alone, with `name` and `is_parent` unused,
  // so it must ask in the same order as the first. Parents are not counted again here.
  if (next_ < files_.size()) return files_[next_++].get();
  if (is_parent && ++parents_ > kMostParents) {
    reason = "its chain of parent images is longer than " + std::to_string(kMostParents);
    return nullptr;
  }
  std::unique_ptr<FileBlocks> file = folder_.open_named(name, what, reason);
  if (!file) return nullptr;
  if (is_parent) {
    // Only a parent is compared, but with the image and the extents as well as earlier parents.
    for (const std::unique_ptr<FileBlocks>& held : files_) {
      if (same_file(*held, *file)) {
        reason = std::string(what) + " " + quoted(name) + " leads back into its own chain";
        return nullptr;
      }
    }
  }
  files_.push_back(std::move(file));
  // At the end of the list, the next call opens a new file instead of replaying one.
  next_ = files_.size();
  return files_.back().get();
}

std::string library_message(const char* text) {
  std::string_view first(text);
  // "f: cannot read: end.\ng: failed" gives "cannot read: end", as only the first ": " cuts.
  first = first.substr(0, first.find('\n'));
  if (const std::size_t colon = first.find(": "); colon != std::string_view::npos) {
    first.remove_prefix(colon + 2);
  }
  while (!first.empty() && (first.back() == '.' || first.back() == ' ')) first.remove_suffix(1);
  return std::string(first);
}

}  // namespace pwk
