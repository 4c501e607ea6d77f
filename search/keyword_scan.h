// The keyword scan: whether a file's contents hold the keyword, letters A to Z in either case.
#pragma once

#include "base/bounded_string.h"
#include "platform/dos.h"

namespace pwk {

enum class ScanResult {
  kLacks,        // the file does not hold the keyword, or cannot be read
  kHolds,        // it does
  kEndedByUser,  // CTRL-C was pressed between two of its blocks
};

// Prepares run_state for the scans of a search for `keyword` (2 to 15 characters, letters
// already upper case): key_len, key_len_minus_1 and carry_base, the KeywordTables and the
// candidate filter's probes.
void build_keyword_tables(const BoundedString<16>& keyword);
// Whether the file that `entry` found holds the keyword. Reports a file that cannot be read to
// the search sink.
ScanResult file_contains_keyword(const FoundEntry& entry, const BoundedString<16>& keyword);
// Whether the file operation that has just failed is worth telling the user about.
bool is_critical_error();

}  // namespace pwk
