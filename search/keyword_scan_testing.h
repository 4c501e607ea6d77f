// Test helper: the keyword tables of a search for a keyword.
#pragma once

#include <string_view>

#include "search/keyword_tables.h"

namespace pwk {

// The tables for `keyword` (2 to 15 characters, letters already upper case).
KeywordTables keyword_tables_for(std::string_view keyword);

}  // namespace pwk
