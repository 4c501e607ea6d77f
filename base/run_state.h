// RunState: the one record that holds the state of a run, read and written directly by every
// part of the program.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"

namespace pwk {

class SearchSink;

// One keyword position as the candidate filter tests it: a byte b there matches when
// (b | fold) == want. Letters fold bit 5 away, so either case of the letter matches and nothing
// else does.
struct KeyProbe {
  int32_t at = 0;
  char fold = 0;
  char want = 0;
};

constexpr uint32_t kBlockSize = 32768;
// Every block is read to a page boundary, where the kernel copies fastest; the at most 14 bytes
// carried from the block before stand just in front of it.
constexpr uint32_t kPage = 4096;
constexpr uint32_t kScanBufferSize = kPage + kBlockSize;

struct RunState {
  // Run control.
  bool saved_break = false;        // the DOS Ctrl-Break checking flag as found at start-up
  int options_taken = 0;           // leading parameters that were the host's options
  bool nul_after_path = false;     // plain output ends each path with NUL, not a newline
  BoundedString<255> start_dir;    // default drive and its directory at start-up, e.g. C:\WORK
  BoundedString<2> drive_spec;     // the search drive as typed, e.g. D:
  uint8_t file_open_mode = 0;      // 40h (read, deny none) from DOS 3 on, else 00h
  uint16_t lines_since_pause = 0;  // result lines written since the last pause prompt
  bool nothing_found = false;      // no result line written yet
  int scan_file = -1;              // the file the keyword scan has open

  // FileMask.
  BoundedString<8> name_pattern;
  BoundedString<3> ext_pattern;
  uint16_t mask_dot_pos = 0;
  uint16_t mask_len = 0;
  bool substring_mode = false;
  bool match_all = false;

  // KeywordTables.
  Keyword key_lower;
  Keyword upper_tail;
  Keyword lower_tail;
  uint8_t occurs[256] = {};
  uint16_t key_len = 0;
  uint16_t key_len_minus_1 = 0;
  uint16_t carry_base = 0;
  // The candidate filter's probes: the keyword's rarest position, then the rarest of the others.
  KeyProbe probes[2];

  // ScanBuffer of the main flow: blocks go to scan_buffer + kPage, behind the bytes carried from
  // the block before. The count of each block read is the scan's own (reading threads scan too).
  alignas(kPage) uint8_t scan_buffer[kScanBufferSize] = {};

  // ExclusionList.
  BoundedString<4> excluded_exts[64];
  uint16_t excluded_count = 0;

  // Where the search reports hits and unreadable files.
  SearchSink* sink = nullptr;
  // Standard output is not a terminal: hits go there as host paths, messages to standard
  // error, and the exit status tells the outcome.
  bool plain_output = false;
  bool refused = false;            // the command line or the drive was refused
  bool output_failed = false;      // standard output could not be written
  bool search_incomplete = false;  // a file or folder could not be read for a limit
};

extern RunState run_state;

}  // namespace pwk
