/*
 * Checks ImageListingAhead and DirectoryFiles on a disk made up in memory, so that the order in
 * which directories are entered can be compared exactly. A Tree owns the nodes and records the
 * name of each subdirectory entered; a TreeDirectory shows one node as a DiskDirectory and writes
 * to that record. Tests queue a directory with queue_below, list with list_next, on the test's own
 * thread or on several, and then play the walk by calling take. What was entered tells what was
 * listed ahead, what was left to the walk and what was done twice.
 */
#include "platform/dos/disk/image/image_listing_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/disk/image/image_queued_directory.h"
#include "platform/dos/dos_constants.h"

namespace pwk {
namespace {

// A made-up disk: directories of named entries, what entering each subdirectory gives, and the
// order in which they were entered.
struct Tree {
  // Both maps are keyed by the position of the subdirectory in `entries`, the same index that
  // enter and take are given.
  struct Node {
    std::vector<DiskEntry> entries;
    std::map<std::size_t, const Node*> below;
    std::map<std::size_t, uint16_t> errors;  // entering fails so
  };
  // Held by pointer, so that a Node* stays good while later calls of node() grow the vector: the
  // trees below are built with such pointers in hand.
  std::vector<std::unique_ptr<Node>> nodes;
  // Guards `entered` alone; the nodes are read without it, so they must not change while threads
  // list.
  std::mutex mutex;
  std::vector<std::string> entered;
  std::function<void(const std::string&)> on_enter;  // while the subdirectory is entered

  // A node holding `files`, and `folders` that stand below it in this order.
  Node* node(const std::vector<std::string>& files = {}) {
    nodes.push_back(std::make_unique<Node>());
    for (const std::string& name : files)
      nodes.back()->entries.push_back({name, name, kArchive, 1});
    return nodes.back().get();
  }
  // The child is keyed before its entry is added, while the size is still the index the entry will
  // get: after FIRST.TXT, "a" gets key 1 and becomes entry 1. Adding the entry first would put
  // every key one too high.
  void folder(Node* parent, const std::string& name, const Node* child, uint8_t attribute = 0) {
    parent->below[parent->entries.size()] = child;
    parent->entries.push_back({name, name, static_cast<uint8_t>(kDirectory | attribute), 0});
  }
};

// A view of a node, not a copy: an entry added to the node later shows at once, and the tree must
// outlive the directory.
class TreeDirectory : public DiskDirectory {
 public:
  TreeDirectory(Tree& tree, const Tree::Node& node) : tree_(tree), node_(node) {}
  std::size_t size() const override { return node_.entries.size(); }
  const DiskEntry& entry(std::size_t index) const override { return node_.entries[index]; }
  uint16_t error() const override { return 0; }
  bool medium_read_only() const override { return false; }
  uint16_t enter(std::size_t index, std::unique_ptr<DiskDirectory>& child) const override {
    const std::string& name = node_.entries[index].name;
    // Called before the mutex is taken, so that the hook may do as it likes with the tree or the
    // listing without holding up other threads that enter.
    if (tree_.on_enter) tree_.on_enter(name);
    {
      const std::lock_guard<std::mutex> lock(tree_.mutex);
      tree_.entered.push_back(name);
    }
    // A failed entering is recorded above all the same, and leaves `child` as it was, which is
    // empty for a caller that passes a new pointer.
    if (const auto error = node_.errors.find(index); error != node_.errors.end()) {
      return error->second;
    }
    child = std::make_unique<TreeDirectory>(tree_, *node_.below.at(index));
    return 0;
  }
  DiskFile& open(std::size_t, DiskFileRoom&) const override { std::abort(); }
  const Tree::Node& node() const { return node_; }

 private:
  Tree& tree_;
  const Tree::Node& node_;
};

// The walk enters the subdirectories that are not system folders.
bool walk_enters(const DiskEntry& entry) {
  return (entry.attribute & kDirectory) && !(entry.attribute & kSystem);
}

// Lists ahead until nothing waits.
void list_all(ImageListingAhead& ahead) {
  char room[1];
  // The loop also ends while directories still wait, once the bound on entries held lets none be
  // listed; the test of that bound counts on it.
  while (ahead.list_next(room, sizeof room)) {
  }
}

// root: a (a1, a2 (a21)), SYS (a system folder), b, c, and files between them.
struct SmallTree {
  // Built from the bottom up, as a folder needs its child's node. The tests use the resulting
  // indexes: in root, a is 1, SYS 2, b 3 and c 5, with the two files at 0 and 4; in a, a1 is 1 and
  // a2 is 2.
  SmallTree() {
    Tree::Node* a2 = tree.node({"IN_A2.TXT"});
    tree.folder(a2, "a21", tree.node({"DEEP.TXT"}));
    Tree::Node* a = tree.node({"IN_A.TXT"});
    tree.folder(a, "a1", tree.node());
    tree.folder(a, "a2", a2);
    Tree::Node* root = tree.node({"FIRST.TXT"});
    tree.folder(root, "a", a);
    tree.folder(root, "SYS", tree.node(), kSystem);
    tree.folder(root, "b", tree.node({"IN_B.TXT"}));
    root->entries.push_back({"MIDDLE.TXT", "MIDDLE.TXT", kArchive, 1});
    tree.folder(root, "c", tree.node());
    top = std::make_shared<TreeDirectory>(tree, *root);
  }
  // Declared before `top`, so that it is destroyed after the directory that refers to it.
  Tree tree;
  std::shared_ptr<const TreeDirectory> top;
};

TEST(ImageListingAhead, ListsDepthFirstWhatTheWalkEntersAndHandsItOver) {
  SmallTree small;
  ImageListingAhead ahead(walk_enters);
  ahead.queue_below(small.top, 0);
  list_all(ahead);
  EXPECT_EQ(small.tree.entered, (std::vector<std::string>{"a", "a1", "a2", "a21", "b", "c"}));
  // The walk takes each listing once, below those it took, and enters nothing itself.
  std::shared_ptr<const DiskDirectory> a, a2, again;
  std::shared_ptr<const DirectoryFiles> files;
  // Starts as 1 so that the 0 expected below must have been written by take.
  uint16_t error = 1;
  ASSERT_TRUE(ahead.take(*small.top, 1, a, error, files));
  EXPECT_EQ(error, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->entry(0).name, "IN_A.TXT");
  ASSERT_TRUE(files);
  EXPECT_EQ(files->find("IN_A.TXT"), 0u);
  // A listing is handed over once, so the second take of the same entry finds nothing.
  EXPECT_FALSE(ahead.take(*small.top, 1, again, error, files));
  // The key is the address of the directory handed over, so a2 is found only through the very `a`
  // that take gave, not through another listing of the same node.
  ASSERT_TRUE(ahead.take(*a, 2, a2, error, files));
  EXPECT_EQ(a2->entry(0).name, "IN_A2.TXT");
  EXPECT_EQ(small.tree.entered.size(), 6u);
}

TEST(ImageListingAhead, WhatTheWalkListedItselfIsNotListedAnyMore) {
  SmallTree small;
  ImageListingAhead ahead(walk_enters);
  ahead.queue_below(small.top, 0);
  std::shared_ptr<const DiskDirectory> taken;
  std::shared_ptr<const DirectoryFiles> files;
  uint16_t error = 0;
  // The walk came to b before any thread: it lists b itself, and so the threads do not.
  EXPECT_FALSE(ahead.take(*small.top, 3, taken, error, files));
  list_all(ahead);
  EXPECT_EQ(small.tree.entered, (std::vector<std::string>{"a", "a1", "a2", "a21", "c"}));
}

TEST(ImageListingAhead, ADirectoryWantedWhileItIsListedIsLetGo) {
  SmallTree small;
  ImageListingAhead ahead(walk_enters);
  ahead.queue_below(small.top, 0);
  std::shared_ptr<const DiskDirectory> taken;
  std::shared_ptr<const DirectoryFiles> files;
  uint16_t error = 0;
  bool taken_while_listed = true;
  // The hook runs inside enter, on the thread that lists, so take comes exactly while "a" is being
  // listed, with no second thread or timing needed.
  small.tree.on_enter = [&](const std::string& name) {
    if (name == "a") taken_while_listed = ahead.take(*small.top, 1, taken, error, files);
  };
  list_all(ahead);
  EXPECT_FALSE(taken_while_listed);
  // Still false once the listing has finished: what was made of a was dropped, not kept for a
  // later take.
  EXPECT_FALSE(ahead.take(*small.top, 1, taken, error, files));
  // Nothing below a is listed: the walk lists a itself and what is below it as it goes.
  EXPECT_EQ(small.tree.entered, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ImageListingAhead, TheErrorOfEnteringIsHandedOver) {
  SmallTree small;
  // The node itself was not made const, so writing through the cast is allowed; 3 is the index of
  // b in root.
  const_cast<Tree::Node&>(small.top->node()).errors[3] = kErrorReadFault;
  ImageListingAhead ahead(walk_enters);
  // Starting at entry 3 passes over a, which is entry 1, so only b and c are entered.
  ahead.queue_below(small.top, 3);
  list_all(ahead);
  std::shared_ptr<const DiskDirectory> taken;
  std::shared_ptr<const DirectoryFiles> files;
  uint16_t error = 0;
  ASSERT_TRUE(ahead.take(*small.top, 3, taken, error, files));
  EXPECT_EQ(error, kErrorReadFault);
  EXPECT_FALSE(taken);
  EXPECT_EQ(small.tree.entered, (std::vector<std::string>{"b", "c"}));
}

TEST(ImageListingAhead, HoldsNoMoreThanItsEntriesUntilTheyAreTaken) {
  Tree tree;
  // One directory with as many entries as may be held in all: once it is listed, "next" has to
  // wait until the take below gives the room back.
  Tree::Node* big = tree.node(std::vector<std::string>(ImageListingAhead::kMostEntries, "F"));
  Tree::Node* root = tree.node();
  tree.folder(root, "big", big);
  tree.folder(root, "next", tree.node());
  const auto top = std::make_shared<TreeDirectory>(tree, *root);
  ImageListingAhead ahead(walk_enters);
  ahead.queue_below(top, 0);
  list_all(ahead);
  EXPECT_EQ(tree.entered, (std::vector<std::string>{"big"}));
  std::shared_ptr<const DiskDirectory> taken;
  std::shared_ptr<const DirectoryFiles> files;
  uint16_t error = 0;
  ASSERT_TRUE(ahead.take(*top, 0, taken, error, files));
  EXPECT_FALSE(files) << "its files share one name";
  list_all(ahead);
  EXPECT_EQ(tree.entered, (std::vector<std::string>{"big", "next"}));
}

// Threads list ahead while the walk enters every directory depth first, taking what is made
// and listing the rest itself: the walk comes to every directory, and each is listed once, or
// twice where the walk came to it while a thread listed it.
TEST(ImageListingAhead, ThreadsListWhileTheWalkGoesOn) {
  Tree tree;
  std::function<Tree::Node*(int)> make = [&](int depth) {
    Tree::Node* node = tree.node({"A.TXT", "B.TXT"});
    for (int i = 0; depth > 0 && i < 4; ++i)
      tree.folder(node, "d" + std::to_string(i), make(depth - 1));
    return node;
  };
  const auto top = std::make_shared<TreeDirectory>(tree, *make(4));
  // Four subdirectories at each of four levels below the root, 341 directories in all.
  const std::size_t directories = 1 + 4 + 16 + 64 + 256;
  ImageListingAhead ahead(walk_enters);
  ahead.queue_below(top, 0);
  std::atomic<bool> over = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Each thread has its own room, and goes on calling when nothing waits, since the walk may
    // queue more until `over` is set.
    threads.emplace_back([&] {
      char room[1];
      while (!over) ahead.list_next(room, sizeof room);
    });
  }
  std::size_t walked = 1;
  std::function<void(const std::shared_ptr<const DiskDirectory>&)> walk =
      [&](const std::shared_ptr<const DiskDirectory>& directory) {
        for (std::size_t i = 0; i < directory->size(); ++i) {
          if (!walk_enters(directory->entry(i))) continue;
          std::shared_ptr<const DiskDirectory> child;
          std::shared_ptr<const DirectoryFiles> files;
          uint16_t error = 0;
          // Where take gives nothing, the walk enters the directory and queues what is below it,
          // so that the threads can get ahead again further down.
          if (!ahead.take(*directory, i, child, error, files)) {
            std::unique_ptr<DiskDirectory> listed;
            // A failed ASSERT returns from this call of the lambda only, so the threads are still
            // stopped and joined below.
            ASSERT_EQ(directory->enter(i, listed), 0);
            child = std::move(listed);
            ahead.queue_below(child, 0);
          }
          ASSERT_TRUE(child);
          EXPECT_EQ(child->entry(1).name, "B.TXT");
          ++walked;
          walk(child);
        }
      };
  walk(top);
  over = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(walked, directories);
  // The root is never entered, which leaves 340 directories: 340 enterings at least, and 680 at
  // most if a thread and the walk both entered each one.
  EXPECT_GE(tree.entered.size(), directories - 1);
  EXPECT_LE(tree.entered.size(), 2 * (directories - 1));
}

TEST(DirectoryFiles, FindsEachFileByItsNameAsTheHostsText) {
  Tree tree;
  Tree::Node* root = tree.node({"README.TXT", "CAF\x82.TXT"});
  tree.folder(root, "SUB", tree.node());
  root->entries.push_back({"LABEL", "LABEL", kVolumeLabel, 0});
  const TreeDirectory directory(tree, *root);
  DirectoryFiles files;
  ASSERT_TRUE(files.index(directory));
  EXPECT_EQ(files.find("README.TXT"), 0u);
  // Byte 0x82 is é in code page 437, so the file is found by its UTF-8 name and not by the bytes
  // on disk.
  EXPECT_EQ(files.find("CAFé.TXT"), 1u);
  EXPECT_EQ(files.find("CAF\x82.TXT"), std::nullopt);
  EXPECT_EQ(files.find("SUB"), std::nullopt);
  EXPECT_EQ(files.find("LABEL"), std::nullopt);
  EXPECT_EQ(files.find("NONE.TXT"), std::nullopt);
  // The directory reads the same node, so it shows this entry too; a fresh index is used because
  // index() adds to what it already holds.
  root->entries.push_back({"README.TXT", "readme.txt", kArchive, 1});
  DirectoryFiles twice;
  EXPECT_FALSE(twice.index(directory));
}

}  // namespace
}  // namespace pwk
