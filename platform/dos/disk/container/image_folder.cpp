// Opening the files a container image names, inside its folder only.
#include "platform/dos/disk/container/image_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/visible_text.h"

namespace pwk {
namespace {

// "disk.vmdk" gives ".", "/disk.vmdk" gives "/" and "a/b.vmdk" gives "a".
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) return "";
  return std::string(here) + "/" + path;
}

// `path` with its "." components and repeated slashes left out.
std::string tidy(std::string_view path) {
  // Each turn takes one component and writes it behind a slash, so "/a//./b/" becomes "/a/b". A
  // ".." is kept: if the component before it is a link, striking out both could name another
  // folder.
  std::string tidied;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") {
      tidied += '/';
      tidied += name;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return tidied.empty() ? "/" : tidied;
}

// The rest of the absolute `path` beneath `folder` (both tidy), or empty when it is not
// beneath it.
std::string beneath(const std::string& path, const std::string& folder) {
  // The closing slash keeps "/img" from matching "/img2/x". With folder "/img", "/img/a/b" gives
  // "a/b". The match is on text alone, so the rest may still hold a "..".
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  if (folder.empty() || !path.starts_with(prefix) || path.size() == prefix.size()) return "";
  return path.substr(prefix.size());
}

}  // namespace

std::string quoted(std::string_view name) {
  std::string text(1, '"');
  text += visible_text(name);
  text += '"';
  return text;
}

ImageFolder::~ImageFolder() {
  if (fd_ >= 0) close(fd_);
}

bool ImageFolder::open(const std::string& image_path, std::string& reason) {
  // O_PATH gives a handle that serves as a starting point for lookups and needs no read permission
  // on the folder itself.
  return take(::open(folder_of(image_path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), image_path,
              reason);
}

bool ImageFolder::open_at(int folder_fd, const std::string& image_path, std::string& reason) {
  // The destructor closes `fd_`, so a duplicate is held and the caller's descriptor stays the
  // caller's to close.
  return take(fcntl(folder_fd, F_DUPFD_CLOEXEC, 0), image_path, reason);
}

bool ImageFolder::take(int fd, const std::string& image_path, std::string& reason) {
  fd_ = fd;
  if (fd_ < 0) {
    reason = std::string("its folder cannot be opened (") + std::strerror(errno) + ")";
    return false;
  }
  const std::string folder = folder_of(image_path);
  lexical_path_ = tidy(absolute(folder));
  // A folder that does not resolve is no error: `resolved_path_` stays empty, and beneath() then
  // matches nothing against it.
  if (char* resolved = realpath(folder.c_str(), nullptr); resolved != nullptr) {
    resolved_path_ = resolved;
    std::free(resolved);
  }
  return true;
}

std::unique_ptr<FileBlocks> ImageFolder::open_named(std::string_view name, const char* what,
                                                    std::string& reason) const {
  std::string relative(name);
  if (name.empty()) {
    reason = std::string(what) + " has no name";
    return nullptr;
  }
  if (name.starts_with('/')) {
    const std::string path = tidy(name);
    // An image may spell its folder either way. If "/vm" is a link to "/mnt/vm" and the image was
    // opened through "/vm", the name "/mnt/vm/base.vhd" fails the first test and passes the
    // second. Both leave a relative name, looked up from `fd_` and not from the root.
    relative = beneath(path, lexical_path_);
    if (relative.empty()) relative = beneath(path, resolved_path_);
    if (relative.empty()) {
      reason = std::string(what) + " " + quoted(name) +
               " is outside the image's folder, and pwk follows it only inside";
      return nullptr;
    }
  }
  uint64_t bytes = 0;
  std::string why;
  const int fd = open_image_file_beneath(fd_, relative, bytes, why);
  if (fd < 0) {
    // `why` speaks of the file as "it": here it is named.
    if (why.starts_with("it ")) why.erase(0, 3);
    // EXDEV is told apart so that a relative name leading out is refused in words like those for
    // an absolute one above.
    reason = std::string(what) + " " + quoted(name) +
             (errno == EXDEV ? " leads outside the image's folder, and pwk follows it only inside"
                             : " " + why);
    return nullptr;
  }
  return std::make_unique<FileBlocks>(fd, bytes);
}

}  // namespace pwk
