// The keyword scan: whether a file's contents hold the keyword, letters A to Z in either case.
#pragma once

#include <string_view>

#include "app/bounded_string.h"

namespace pwk {

// Fills the KeywordTables of run_state from the upper-cased keyword.
void build_keyword_tables(const BoundedString<16>& keyword);
// True when the file dir_path + name, on the current drive, holds the keyword. Reports a file
// that cannot be read to the search sink; does not return when CTRL-C is pressed between blocks.
bool file_contains_keyword(std::string_view dir_path, std::string_view name,
                           const BoundedString<16>& keyword);
// Whether the file operation that has just failed is worth telling the user about.
bool is_critical_error();

}  // namespace pwk
