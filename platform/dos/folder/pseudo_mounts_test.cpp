// The pseudo file systems' mount points as read from a mount table: names with the table's
// escapes, long lines, and only the types of pseudo file systems.
#include "platform/dos/folder/pseudo_mounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pwk {
namespace {

namespace fs = std::filesystem;

// Loads a mount table written to a temporary folder and asks for its entries by name, by place and
// by device; nothing is really mounted, as the table names plain folders.
TEST(PseudoMounts, TakesThePseudoFileSystemsOfTheTable) {
  const fs::path folder = fs::temp_directory_path() / ("pwk_mounts_" + std::to_string(getpid()));
  fs::create_directories(folder / "with blank");
  fs::create_directories(folder / "after long");
  fs::create_directories(folder / "disk");
  const std::string at = folder.string();
  const fs::path table = folder / "mounts";
  // The stream is a temporary, so the table is flushed and closed when this statement ends, before
  // it is loaded. The sysfs line follows 20,000 bytes of options, so it is found only if the long
  // line is passed over whole.
  std::ofstream(table) << "proc " << at << "/with\\040blank proc rw,nosuid 0 0\n"
                       << "overlay " << at << "/disk overlay lowerdir=" << std::string(20000, 'x')
                       << " 0 0\n"
                       << "sysfs " << at << "/after\\040long sysfs rw 0 0\n"
                       << "/dev/sda1 " << at << "/disk ext4 rw 0 0\n";
  PseudoMounts mounts;
  mounts.load(table.c_str());
  struct stat parent, mounted;
  ASSERT_EQ(stat(at.c_str(), &parent), 0);
  ASSERT_EQ(stat((folder / "with blank").c_str(), &mounted), 0);
  EXPECT_TRUE(mounts.has_name("with blank"));
  EXPECT_TRUE(mounts.has_name("after long"));
  EXPECT_FALSE(mounts.has_name("disk"));
  // A place is the parent folder's device and inode with the name in it.
  EXPECT_TRUE(mounts.is_mount_point(parent.st_dev, parent.st_ino, "with blank"));
  EXPECT_FALSE(mounts.is_mount_point(parent.st_dev, parent.st_ino, "disk"));
  // With nothing mounted, this is the temporary folder's own device.
  EXPECT_TRUE(mounts.is_pseudo_device(mounted.st_dev));

  PseudoMounts none;
  // A table that cannot be opened leaves no names.
  none.load((folder / "no such table").c_str());
  EXPECT_FALSE(none.has_name("with blank"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pwk
