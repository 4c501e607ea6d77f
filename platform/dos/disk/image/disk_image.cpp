// Opening a disk image by its content, and telling what it holds.
#include "platform/dos/disk/image/disk_image.h"

#include <utility>

#include "platform/dos/disk/block_window.h"
#include "platform/dos/disk/container/container_disk.h"
#include "platform/dos/disk/fat/fat_file_system.h"
#include "platform/dos/disk/fat/fat_image.h"
#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/disk/iso9660/iso_file_system.h"
#include "platform/dos/disk/iso9660/iso_image.h"
#include "platform/dos/disk/partition_table.h"

namespace pwk {
namespace {

// Whether `content` is a kind of image file, neither a volume nor a disk that a drive reads: a
// container no drive reads, a GPT disk, raw CD sectors, compressed data or an archive. A volume
// of another file system is told of by the FAT reader, as it is in a partition.
bool is_other_kind_of_image(DiskContent content) {
  // Kinds not listed here, kUnknown among them, go on to the FAT reader in open_image_volume,
  // whose refusal then gives the reason.
  switch (content) {
    case DiskContent::kVmdkCowd:
    case DiskContent::kVdi:
    case DiskContent::kQed:
    case DiskContent::kDmg:
    case DiskContent::kRawCd:
    case DiskContent::kGpt:
    case DiskContent::kGzip:
    case DiskContent::kBzip2:
    case DiskContent::kXz:
    case DiskContent::kZstd:
    case DiskContent::kZip:
    case DiskContent::kSevenZip:
    case DiskContent::kRar:
    case DiskContent::kTar:
      return true;
    default:
      return false;
  }
}

std::string type_text(uint8_t type) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The high four bits pick the first digit and the low four the second: type 12 gives digits 0
  // and 12, so "0x0C".
  return std::string("0x") + kDigits[type >> 4] + kDigits[type & 15];
}

// A file system's description and figures: FAT16, label "DOS622", 16777216 bytes, 1048576 free.
std::string figures_of(const DiskFileSystem& file_system) {
  return file_system.description() + ", " + std::to_string(file_system.disk_size()) +
         " bytes, " + std::to_string(file_system.disk_free()) + " free";
}

// What partition `partition` of `disk` holds: its FAT volume, or what its content is.
std::string partition_content(const std::shared_ptr<const BlockSource>& disk,
                              const Partition& partition) {
  // The window confines the identification to the partition's own bytes, with offset 0 at its
  // first byte.
  const BlockWindow bytes(disk, partition.first_byte, partition.bytes);
  const DiskContent content = identify_disk_content(bytes);
  if (content != DiskContent::kFatVolume) return describe(content);
  std::string reason;
  // The volume is opened from the whole disk by its partition number, not from the window, so the
  // same checks run as when that partition is searched.
  std::unique_ptr<FatImage> fat = open_fat_image_on(disk, partition.number, reason);
  if (!fat) return "a FAT volume that cannot be read: " + reason;
  // The file system made here is a temporary that lives until the end of this statement, long
  // enough for its figures to be put into the string.
  return figures_of(*fat_file_system(std::move(fat)));
}

}  // namespace

std::vector<Partition> partitions_of(const BlockSource& disk) {
  std::vector<Partition> partitions;
  uint8_t sector[512];
  std::string reason;
  // The size is tested first, so a disk shorter than one sector is never read. Each failure ends
  // in an empty list, and whatever a refused table had already added is cleared.
  if (disk.size() < sizeof sector || disk.read(0, sector, sizeof sector) != BlockRead::kDone ||
      !read_partition_table(disk, sector, partitions, reason)) {
    partitions.clear();
  }
  return partitions;
}

bool open_disk_image(const std::string& path, int partition, int most_handles, DiskImage& image,
                     std::string& reason) {
  // Cleared first, so that after a failure the image holds nothing of an earlier one.
  image = DiskImage{};
  uint64_t bytes = 0;
  const int fd = open_image_file(path, bytes, reason);
  if (fd < 0) return false;
  // From here the descriptor belongs to `file`, so each later failure closes it without further
  // care.
  auto file = std::make_unique<FileBlocks>(fd, bytes);
  const DiskContent content = identify_disk_content(*file);
  std::unique_ptr<ImageFolder> folder;
  if (is_container(content)) {
    folder = std::make_unique<ImageFolder>();
    if (!folder->open(path, reason)) {
      // open_image_disk, which would set this, is not reached; describe_disk_image needs it to
      // tell what kind of file was refused.
      image.content = content;
      return false;
    }
  }
  // The order matters: the volume is looked for on image.disk, which only the first step sets.
  return open_image_disk(std::move(file), content, path, std::move(folder), most_handles, image,
                         reason) &&
         open_image_volume(image, partition, reason);
}

bool open_image_disk(std::unique_ptr<FileBlocks> file, DiskContent content,
                     const std::string& path, std::unique_ptr<ImageFolder> folder,
                     int most_handles, DiskImage& image, std::string& reason) {
  image = DiskImage{};
  image.content = content;
  // The content is set before the container is opened, so a container that fails leaves its kind
  // behind with a null disk.
  if (is_container(content)) {
    std::unique_ptr<ContainerDisk> container =
        open_container_disk(std::move(file), std::move(folder), content, reason, most_handles);
    if (!container) return false;
    image.disk = std::move(container);
    // The container's kind says nothing of the disk inside, so that disk is identified in its own
    // right; a raw file is its own disk and keeps the content already told.
    image.disk_content = identify_disk_content(*image.disk);
  } else {
    image.disk = std::move(file);
    image.disk_content = content;
  }
  // Only the beginning of the name: open_image_volume appends the rest, so it may succeed only
  // once for each call of open_image_disk.
  image.host_root = path;
  return true;
}

bool open_image_volume(DiskImage& image, int partition, std::string& reason) {
  // With partition 0 a hybrid image is read as a CD; with a number it passes on to the FAT reader,
  // which takes the partition from its MBR.
  if (image.disk_content == DiskContent::kIso9660 && partition == 0) {
    std::unique_ptr<IsoImage> cd = open_iso_image(image.disk, reason);
    if (!cd) return false;
    image.file_system = iso_file_system(std::move(cd));
    image.host_root += "::";
    return true;
  }
  if (is_other_kind_of_image(image.disk_content)) {
    reason = std::string("it is ") + describe(image.disk_content) + ", which pwk does not read";
    return false;
  }
  // Reached only with a partition number, as a CD asked for with 0 has returned above.
  if (image.disk_content == DiskContent::kIso9660 && partitions_of(*image.disk).empty()) {
    reason = "it is " + std::string(describe(DiskContent::kIso9660)) +
             " without a partition table: the CD is searched with no \"@N\" after its name";
    return false;
  }
  std::unique_ptr<FatImage> fat = open_fat_image_on(image.disk, partition, reason);
  if (!fat) return false;
  // Asked of the opened volume and not copied from the argument, since 0 may have led to the first
  // FAT partition.
  image.partition = fat->partition();
  // mtools reaches a partition by its first byte.
  if (image.partition != 0) image.host_root += "@@" + std::to_string(fat->volume_start());
  // For "disk.img" with its volume in a partition from byte 1048576 this completes
  // "disk.img@@1048576::"; where the whole image is the volume, "disk.img::".
  image.host_root += "::";
  // The volume is given away here, so its partition and start had to be read before.
  image.file_system = fat_file_system(std::move(fat));
  return true;
}

std::vector<std::string> describe_disk_image(const DiskImage& image, bool opened,
                                             const std::string& reason) {
  std::vector<std::string> lines;
  // The disk may be set though `opened` is false, when only the volume was refused; its size,
  // content and partitions are then still listed before the reason.
  if (image.disk) {
    std::string line = "image: ";
    if (is_container(image.content)) line += std::string(describe(image.content)) + " of a disk";
    else line += "raw";
    line += std::string(", ") + std::to_string(image.disk->size()) + " bytes: " +
            describe(image.disk_content);
    lines.push_back(std::move(line));
    // A CD is included because a hybrid one has partitions too; for a plain one partitions_of
    // returns none and no line is added.
    if (image.disk_content == DiskContent::kPartitionedDisk ||
        image.disk_content == DiskContent::kIso9660) {
      for (const Partition& p : partitions_of(*image.disk)) {
        lines.push_back("partition @" + std::to_string(p.number) + ": type " + type_text(p.type) +
                        ", " + std::to_string(p.bytes) + " bytes from byte " +
                        std::to_string(p.first_byte) + ": " + partition_content(image.disk, p));
      }
    }
  } else if (image.content != DiskContent::kUnknown) {
    // A container whose disk could not be opened has only its kind to tell. With an unknown kind
    // as well, as when the file itself did not open, the reason stands alone.
    lines.push_back(std::string("image: ") + describe(image.content));
  }
  if (!opened) {
    lines.push_back("cannot be searched: " + reason);
  } else {
    // `opened` must be true only after open_image_volume succeeded, as file_system is null until
    // then.
    std::string line = "searched: ";
    if (image.partition != 0) line += "partition @" + std::to_string(image.partition) + ", ";
    lines.push_back(line + figures_of(*image.file_system));
  }
  return lines;
}

}  // namespace pwk
