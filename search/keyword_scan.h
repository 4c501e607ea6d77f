// The keyword scan: whether a file's contents hold the keyword, letters A to Z in either case.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/search_sink.h"
#include "platform/dos/dos.h"
#include "search/candidate_scan.h"
#include "search/keyword_tables.h"
#include "search/scan_buffer.h"
#include "search/search_plan.h"

namespace pwk {

enum class ScanResult {
  kLacks,    // the file does not hold the keyword, or cannot be read
  kHolds,    // it does
  kStopped,  // the search was stopped between two of its blocks
};

// How the scan of one file's blocks went: whether it found the keyword, the DOS error that ended
// it early (0 when none), how often it asked whether to go on (once before every block after the
// first), and whether it was stopped there.
struct BlockScan {
  bool holds = false;
  uint16_t error = 0;
  uint32_t checks = 0;
  bool stopped = false;
};

// Scans one file in blocks of 32,768 bytes, each read to buffer.bytes + kPage, the last
// key_len_minus_1 bytes of the data scanned carried in front of the next block so that the
// windows that straddle two blocks are tried in the pass over the later one. `read(destination,
// count, error)` delivers a block; `go_on()` runs before every block after the first, and stops
// the scan when it answers false. Any thread may scan, with a buffer of its own.
template <typename Read, typename GoOn>
BlockScan scan_blocks(const KeywordTables& tables, ScanBuffer& buffer, Read read, GoOn go_on) {
  const int32_t key_len = tables.key_len;
  const uint16_t carried = tables.key_len_minus_1;
  uint8_t* const block = buffer.bytes + kPage;
  BlockScan scan;
  uint32_t bytes_read = read(block, kBlockSize, scan.error);
  if (scan.error != 0) return scan;
  if (candidate_scan(tables, block, static_cast<int32_t>(bytes_read) - key_len)) {
    scan.holds = true;
    return scan;
  }
  while (bytes_read == kBlockSize) {
    ++scan.checks;
    if (!go_on()) {
      scan.stopped = true;
      return scan;
    }
    std::memmove(block - carried, block + kBlockSize - carried, carried);
    bytes_read = read(block, kBlockSize, scan.error);
    if (scan.error != 0) return scan;
    // The data fills key_len_minus_1 + bytes_read bytes; the last window starts key_len before
    // their end.
    if (candidate_scan(tables, block - carried, static_cast<int32_t>(bytes_read) - 1)) {
      scan.holds = true;
      return scan;
    }
  }
  return scan;
}

// The line that names a file of the directory `dir_path` ("\" to "\") on the search drive, as
// the sink is told of it: the drive, the directory and the name, into `line`.
void assign_result_line(std::string& line, const BoundedString<2>& drive_spec,
                        std::string_view dir_path, std::string_view name);

// Whether the file that `entry` found in the directory `dir_path` holds the keyword, scanned in
// the main flow in `buffer`: a file that cannot be read is reported to `sink`, which is asked
// before every block after the first whether the search goes on.
ScanResult file_contains_keyword(const SearchPlan& plan, const FoundEntry& entry,
                                 std::string_view dir_path, ScanBuffer& buffer, SearchSink& sink);
// Whether the file operation that has just failed is worth telling the user about.
bool is_critical_error();
// The same for the DOS error `error` of a file read elsewhere.
bool is_critical(uint16_t error);
// Whether `error` says that the host denies a file or a folder, or holds it locked: the failures
// that are not critical, but for an entry that is no longer what its listing found.
bool is_denial(uint16_t error);

}  // namespace pwk
