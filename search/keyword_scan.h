// The keyword scan: whether a file's contents hold the keyword, letters A to Z in either case.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/bounded_string.h"
#include "base/run_state.h"
#include "platform/dos/dos.h"
#include "search/candidate_scan.h"

namespace pwk {

enum class ScanResult {
  kLacks,        // the file does not hold the keyword, or cannot be read
  kHolds,        // it does
  kEndedByUser,  // CTRL-C was pressed between two of its blocks
};

// How the scan of one file's blocks went: whether it found the keyword, the DOS error that ended
// it early (0 when none), how often it stopped before a block after the first, and whether it was
// stopped there.
struct BlockScan {
  bool holds = false;
  uint16_t error = 0;
  uint32_t pauses = 0;
  bool stopped = false;
};

// Prepares run_state for the scans of a search for `keyword` (2 to 15 characters, which are up
// to 60 bytes, letters already upper case): key_len, key_len_minus_1 and carry_base, the
// KeywordTables and the candidate filter's probes.
void build_keyword_tables(const Keyword& keyword);

// Scans one file in blocks of 32,768 bytes, each read to buffer + kPage (the buffer holds
// kScanBufferSize bytes), the last key_len_minus_1 bytes of the data scanned carried in front of
// the next block so that the windows that straddle two blocks are tried in the pass over the
// later one. `read(destination, count, error)` delivers a block; `go_on()` runs before every
// block after the first, and stops the scan when it answers false. Reads nothing of run_state but
// the keyword tables, so that any thread may scan with a buffer of its own.
template <typename Read, typename GoOn>
BlockScan scan_blocks(const Keyword& keyword, uint8_t* buffer, Read read, GoOn go_on) {
  const int32_t key_len = run_state.key_len;
  const uint16_t carried = run_state.key_len_minus_1;
  uint8_t* const block = buffer + kPage;
  BlockScan scan;
  uint32_t bytes_read = read(block, kBlockSize, scan.error);
  if (scan.error != 0) return scan;
  if (candidate_scan(keyword, block, static_cast<int32_t>(bytes_read) - key_len)) {
    scan.holds = true;
    return scan;
  }
  while (bytes_read == kBlockSize) {
    ++scan.pauses;
    if (!go_on()) {
      scan.stopped = true;
      return scan;
    }
    std::memmove(block - carried, block + kBlockSize - carried, carried);
    bytes_read = read(block, kBlockSize, scan.error);
    if (scan.error != 0) return scan;
    // The data fills key_len_minus_1 + bytes_read bytes; the last window starts key_len before
    // their end.
    if (candidate_scan(keyword, block - carried, static_cast<int32_t>(bytes_read) - 1)) {
      scan.holds = true;
      return scan;
    }
  }
  return scan;
}

// The line that names a file of the directory `dir_path` ("\" to "\") on the search drive, as
// the sink is told of it: the drive, the directory and the name, into `line`.
void assign_result_line(std::string& line, std::string_view dir_path, std::string_view name);

// Whether the file that `entry` found in the directory `dir_path` holds the keyword, scanned in
// the main flow: a file that cannot be read is reported to the search sink; CTRL-C between its
// blocks ends the scan, any other key waiting then is dropped.
ScanResult file_contains_keyword(const FoundEntry& entry, std::string_view dir_path,
                                 const Keyword& keyword);
// Whether the file operation that has just failed is worth telling the user about.
bool is_critical_error();
// The same for the DOS error `error` of a file read elsewhere.
bool is_critical(uint16_t error);
// The keyboard between two blocks: true when CTRL-C was waiting; any other waiting key is read
// and dropped.
bool ctrl_c_between_blocks();

}  // namespace pwk
