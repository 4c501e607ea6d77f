// The search: set-up, the two recursive directory walks, and the paged result list.
#pragma once

#include <string>
#include <string_view>

#include "app/bounded_string.h"

namespace pwk {

// Runs the whole search for `file_spec` (upper-cased and split in place) and `keyword`.
void run_search(BoundedString<255>& file_spec, BoundedString<16> keyword);
void walk_names(const BoundedString<12>& file_mask, std::string directory);
void walk_contents(const BoundedString<12>& file_mask, std::string directory,
                   const BoundedString<16>& keyword);
// Writes one result line in the results window, with the pause prompt before every 11th.
void list_result(std::string_view line);
std::string upcase_copy(std::string_view text);

}  // namespace pwk
