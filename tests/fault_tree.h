// The trees of the fault catalogue: a temporary folder that user 65534 may enter and read,
// mapped as drive T:, and pwk run on it with plain output.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/bounded_child.h"

namespace pwk {

using Lines = std::vector<std::string>;

class Tree {
 public:
  Tree();
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  void file(const std::string& relative, std::string_view contents = "NEEDLE",
            mode_t mode = 0644) const;
  void dir(const std::string& relative, mode_t mode = 0755) const;
  void link(const std::string& relative, const std::string& target) const;
  void fifo(const std::string& relative) const;
  void socket_file(const std::string& relative) const;
  // A device that reads without end, which a scan must never open; false when this machine
  // lets no test make one.
  bool endless_device(const std::string& relative) const;

  // The lines plain output gives for these hits.
  std::string hits(const Lines& relatives) const;

 private:
  void make_parent(const std::string& relative) const;
  std::string root_;
};

// Runs pwk on drive T: with plain output and checks that the tree is as it was.
ChildOutcome run_on_tree(const Tree& tree, const Lines& args, const Lines& env = {},
                         ChildOptions options = {});

inline const Lines kNames{"T:*.*"};
inline const Lines kKeyword{"T:*.*", "/NEEDLE"};

}  // namespace pwk
