// The search: set-up, and the two directory walks with their file tests.
#pragma once

#include "base/search_sink.h"
#include "search/search_plan.h"

namespace pwk {

// How a search ended: its walk went to the end, or the sink stopped it (the user with CTRL-C
// during the walk, at a pause or during the scan of a file; plain output that cannot be
// written any more).
enum class SearchEnd { kCompleted, kStopped };

// Runs the whole search that `request` asks for: makes its plan, then walks. Each hit and each
// unreadable file goes to `sink`, which also says when the search is to stop.
SearchEnd run_search(const SearchRequest& request, SearchSink& sink);
// The walks from the plan's start directory down, depth first in directory order.
SearchEnd walk_names(const SearchPlan& plan, SearchSink& sink);
SearchEnd walk_contents(const SearchPlan& plan, SearchSink& sink);

}  // namespace pwk
