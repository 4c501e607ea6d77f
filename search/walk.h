// The search: set-up, and the two directory walks with their file tests.
#pragma once

#include <string_view>

#include "base/bounded_string.h"

namespace pwk {

// How a search ended: its walk went to the end, or the user ended it (CTRL-C during the walk,
// at a pause or during the scan of a file).
enum class SearchEnd { kCompleted, kEndedByUser };

// Runs the whole search for `file_spec` (upper-cased and split in place) and `keyword`,
// reporting each hit and each unreadable file to the sink of run_state.
SearchEnd run_search(FileSpec& file_spec, Keyword keyword);
// The walks from `directory` (leading and trailing backslash) down, depth first in directory
// order.
SearchEnd walk_names(const BoundedString<12>& file_mask, std::string_view directory);
SearchEnd walk_contents(const BoundedString<12>& file_mask, std::string_view directory,
                        const Keyword& keyword);

}  // namespace pwk
