// The trees of the fault catalogue.
#include "tests/fault_tree.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/tree_snapshot.h"

namespace pwk {

namespace fs = std::filesystem;

// The process id keeps trees of test processes running at once apart, and the serial does so for
// several trees in one process.
Tree::Tree() {
  static int serial = 0;
  root_ = "/tmp/pwk_faults_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  fs::remove_all(root_);
  fs::create_directory(root_);
  // The umask may have cut the folder's mode: under 077 it would be 0700, and another user could
  // not enter.
  chmod(root_.c_str(), 0755);
}

Tree::~Tree() {
  std::error_code ignored;
  // Folders a test has locked get their owner's rights back before the removal. The iterator
  // yields a folder before it descends, so the rights are there when it is opened. Links are
  // skipped, as changing their permissions would change their target, perhaps outside the tree.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, ignored);
  }
  fs::remove_all(root_, ignored);
}

void Tree::file(const std::string& relative, std::string_view contents, mode_t mode) const {
  make_parent(relative);
  std::FILE* f = std::fopen(path(relative).c_str(), "wb");
  std::fwrite(contents.data(), 1, contents.size(), f);
  std::fclose(f);
  // Set last, so that a mode without write permission cannot stop the writing, and exactly,
  // whatever the umask.
  chmod(path(relative).c_str(), mode);
}

void Tree::dir(const std::string& relative, mode_t mode) const {
  make_parent(relative);
  mkdir(path(relative).c_str(), mode);
  chmod(path(relative).c_str(), mode);
}

void Tree::link(const std::string& relative, const std::string& target) const {
  make_parent(relative);
  if (symlink(target.c_str(), path(relative).c_str()) != 0) ADD_FAILURE() << "no link " << relative;
}

void Tree::fifo(const std::string& relative) const {
  // Unlike file() this makes no parent: the folder must exist already.
  mkfifo(path(relative).c_str(), 0644);
}

void Tree::socket_file(const std::string& relative) const {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path(relative).c_str());
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // The name that bind made stays in the folder after the close.
  close(fd);
}

bool Tree::endless_device(const std::string& relative) const {
  return mknod(path(relative).c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
}

// Lines follow the order given, so callers list the hits in the order of the walk.
std::string Tree::hits(const Lines& relatives) const {
  std::string text;
  for (const std::string& relative : relatives) text += path(relative) + "\n";
  return text;
}

void Tree::make_parent(const std::string& relative) const {
  fs::create_directories(fs::path(path(relative)).parent_path());
}

ChildOutcome run_on_tree(const Tree& tree, const Lines& args, const Lines& env,
                         ChildOptions options) {
  TreeSnapshot before = snapshot_tree(tree.root());
  Lines full_env{"PWK_DRIVE_T=" + tree.root()};
  full_env.insert(full_env.end(), env.begin(), env.end());
  options.directory = tree.root();
  ChildOutcome outcome = run_pwk(args, full_env, options);
  // EXPECT rather than ASSERT, which cannot be used in a function returning a value: the caller
  // gets the outcome even after a failure.
  EXPECT_FALSE(outcome.timed_out) << describe(outcome);
  EXPECT_EQ(outcome.signal, 0) << describe(outcome);
  EXPECT_EQ(tree_differences(before, snapshot_tree(tree.root())), "");
  return outcome;
}

}  // namespace pwk
