// Partition tables laid out by hand, for what partitioning tools never write: chains of
// logical partitions that loop, run out of their extended partition or go on without end,
// slots no MBR has, and tables of other kinds. (Tables that sfdisk writes are read in
// platform/fat_image_test.cpp.)
#include "platform/dos/disk/partition_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/dos/disk/image_tools_testing.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

struct Slot {
  uint8_t status, type;
  uint32_t first, count;
};

std::string little_32(uint32_t value) {
  return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// A sector holding a partition table of `slots`, with or without the signature.
std::string table(const std::vector<Slot>& slots, bool signature = true) {
  std::string sector(512, '\0');
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::string entry(16, '\0');
    entry[0] = char(slots[i].status);
    entry[4] = char(slots[i].type);
    entry.replace(8, 4, little_32(slots[i].first));
    entry.replace(12, 4, little_32(slots[i].count));
    sector.replace(446 + 16 * i, 16, entry);
  }
  if (signature) sector.replace(510, 2, "\x55\xAA");
  return sector;
}

// The partitions, "number:type@first_sector+sectors", of an image of the sectors `sectors`
// (their numbers as keys), or the reason it has none.
std::string partitions_of(const std::map<uint32_t, std::string>& sectors) {
  ScratchFolder scratch;
  const std::string path = scratch.file("disk.img", "");
  fs::resize_file(path, 4 << 20);
  for (const auto& [number, bytes] : sectors) put_bytes(path, uint64_t{number} * 512, bytes);
  std::vector<Partition> partitions;
  std::string reason;
  if (!partition_table_of(path, partitions, reason)) return reason;
  std::string text;
  for (const Partition& p : partitions) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%d:%02X@%llu+%llu", text.empty() ? "" : " ", p.number,
                  p.type, static_cast<unsigned long long>(p.first_byte / 512),
                  static_cast<unsigned long long>(p.bytes / 512));
    text += line;
  }
  return text;
}

// clang-format off
TEST(PartitionTable, PrimarySlotsAsNumbered) {
  EXPECT_EQ(partitions_of({{0, table({{0x00, 0x83, 64, 100}, {0, 0, 0, 0}, {0x80, 0x1B, 200, 50}})}}),
            "1:83@64+100 3:1B@200+50");
}

// The logical partitions follow one another from one extended boot record to the next; a
// chain that comes back to a record, leaves the extended partition, loses its signature or
// goes on past 128 logical partitions ends there.
TEST(PartitionTable, ChainsOfLogicalPartitionsEndWhereTheyBreak) {
  const std::string mbr = table({{0, 0x06, 64, 100}, {0, 0x05, 1000, 1000}});
  // A record of a logical partition and, unless `next` is 0, the link to the next record.
  auto record = [](uint32_t logical_first, uint32_t next) {
    if (next == 0) return table({{0, 0x01, logical_first, 10}});
    return table({{0, 0x01, logical_first, 10}, {0, 0x05, next, 10}});
  };
  struct Case {
    const char* what;
    std::map<uint32_t, std::string> sectors;
    std::string partitions;
  };
  std::map<uint32_t, std::string> endless = {{0, table({{0, 0x05, 1000, 6000}})}};
  for (uint32_t i = 0; i < 200; ++i) endless[1000 + 20 * i] = record(1, 20 * (i + 1));
  const Case cases[] = {
      {"two logical partitions", {{0, mbr}, {1000, record(1, 500)}, {1500, record(2, 0)}},
       "1:06@64+100 2:05@1000+1000 5:01@1001+10 6:01@1502+10"},
      {"a record that names itself next", {{0, mbr}, {1000, table({{0, 0x01, 1, 10}, {0, 0x05, 0, 10}})}},
       "1:06@64+100 2:05@1000+1000 5:01@1001+10"},
      {"two records that name each other",
       {{0, mbr}, {1000, table({{0, 0x01, 1, 10}, {0, 0x05, 500, 10}})}, {1500, table({{0, 0x01, 1, 10}, {0, 0x05, 0, 10}})}},
       "1:06@64+100 2:05@1000+1000 5:01@1001+10 6:01@1501+10"},
      {"a next record outside the extended partition", {{0, mbr}, {1000, record(1, 5000)}, {6000, record(1, 0)}},
       "1:06@64+100 2:05@1000+1000 5:01@1001+10"},
      {"a record without signature", {{0, mbr}, {1000, table({{0, 0x01, 1, 10}}, false)}},
       "1:06@64+100 2:05@1000+1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(partitions_of(c.sectors), c.partitions);
  }
  const std::string many = partitions_of(endless);
  EXPECT_NE(many.find(" 132:01@"), std::string::npos) << many;
  EXPECT_EQ(many.find(" 133:"), std::string::npos) << many;
}

TEST(PartitionTable, WhatIsNoPartitionTable) {
  struct Case {
    const char* what;
    std::string sector;
    std::string reason;
  };
  const Case cases[] = {
      {"no signature", table({{0, 0x06, 64, 100}}, false),
       "its first sector holds neither a FAT boot sector nor a partition table"},
      {"a status no slot has", table({{0x7F, 0x06, 64, 100}}),
       "its first sector holds neither a FAT boot sector nor a partition table"},
      {"empty slots", table({}), "its partition table is empty"},
      {"a GUID partition table's guard", table({{0, 0xEE, 1, 8000}}),
       "it has a GUID partition table; only MBR partition tables are read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(partitions_of({{0, c.sector}}), c.reason);
  }
}

// clang-format on

TEST(PartitionTable, FatTypes) {
  for (uint8_t type : {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E, 0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E}) {
    EXPECT_TRUE(is_fat_partition_type(type)) << int(type);
  }
  for (uint8_t type : {0x00, 0x05, 0x07, 0x0F, 0x15, 0x83, 0x85, 0xEE}) {
    EXPECT_FALSE(is_fat_partition_type(type)) << int(type);
  }
}

}  // namespace
}  // namespace pwk
