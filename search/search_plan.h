// The search's inputs: what the run asks of it, and the plan run_search makes of that once,
// before the walk, which the walk, the scans and the reading threads then only read.
#pragma once

#include <string>

#include "base/bounded_string.h"
#include "search/exclusions.h"
#include "search/keyword_tables.h"
#include "search/mask.h"

namespace pwk {

// A search as the command line settled it.
struct SearchRequest {
  BoundedString<2> drive_spec;  // the search drive as typed, e.g. d:; current at its root
  FileSpec file_spec;           // the folders and the mask, beginning with a backslash
  Keyword keyword;              // empty for a search by name
  ExclusionList exclusions;     // what the keyword search passes over
};

struct SearchPlan {
  BoundedString<2> drive_spec;  // the first two characters of every result line
  std::string dir_path;         // the start directory, "\" to "\", upper case
  FileMask mask;
  KeywordTables keyword_tables;  // built only for a search with a keyword
  ExclusionList exclusions;
};

}  // namespace pwk
