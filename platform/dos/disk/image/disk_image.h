// A disk image opened by what it holds, told by its content and never by its name: a FAT
// volume; a disk with an MBR, of whose partitions one is searched; a CD image, also a hybrid one
// that begins with an MBR; or the disk inside the container of an emulator or a virtual machine,
// read as a raw image is read. Any other kind is refused with what it is, where that can be told.
// This is the one call that opens an image file, for a drive mapped to it and for an image file
// a search meets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/container/image_folder.h"
#include "platform/dos/disk/disk_content.h"
#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/disk/partition_table.h"

namespace pwk {

struct DiskImage {
  DiskContent content = DiskContent::kUnknown;  // what the file is
  // The disk: the file's bytes, or the disk inside its container.
  std::shared_ptr<const BlockSource> disk;
  DiskContent disk_content = DiskContent::kUnknown;  // what the disk holds
  int partition = 0;                                 // the partition searched; 0 for none
  // The file system searched, and the start of the host's name of each of its files: the
  // image's path and "::", or for a partition "IMAGE@@OFFSET::", as mtools takes it.
  std::shared_ptr<const DiskFileSystem> file_system;
  std::string host_root;
};

// Opens the image file `path` and the volume to search on it: partition `partition` of its disk
// (numbered as fdisk numbers them; 0 for the whole disk, or its first FAT partition, or the CD),
// a container's disk read through at most `most_handles` library handles (image_folder.h: the
// files it names are opened only inside the image's folder). False, with the reason in `reason`
// (a clause such as "its partition table has no partition 3 (it has 1, 2)"), when it cannot be
// searched; `image` then holds what was told of it before.
bool open_disk_image(const std::string& path, int partition, int most_handles, DiskImage& image,
                     std::string& reason);

// The two steps of open_disk_image, for an image file already open, as a search meets one.
// First its disk: the image file open as `file`, named `path` for the host, whose content is
// `content` (as identify_disk_content tells it), or the disk inside it where it is a container,
// whose named files are opened only in `folder` (which a container needs, and nothing else).
// False, with the reason, when a container's disk cannot be opened.
bool open_image_disk(std::unique_ptr<FileBlocks> file, DiskContent content,
                     const std::string& path, std::unique_ptr<ImageFolder> folder,
                     int most_handles, DiskImage& image, std::string& reason);
// Then the volume searched on `image`'s disk, partition `partition` as open_disk_image takes it.
bool open_image_volume(DiskImage& image, int partition, std::string& reason);

// The partitions of `disk` where its first sector holds an MBR; none otherwise.
std::vector<Partition> partitions_of(const BlockSource& disk);

// What the image holds, a line for each thing, for the list of drives: what the file is and the
// size of its disk, the partitions of a partitioned disk with what each holds, and the volume
// searched with its figures; where it cannot be searched, the last line says why.
std::vector<std::string> describe_disk_image(const DiskImage& image, bool opened,
                                             const std::string& reason);

}  // namespace pwk
