// What mdir lists of a FAT image, in the order the walk meets its files: the oracle of the tests
// of drives over disk images.
#pragma once

#include <string>

#include "tests/screen_runs.h"

namespace pwk {

// `text` with a to z raised to A to Z.
std::string upper_ascii(std::string text);

// Every file of the FAT image `image` in the order the walk meets them: each directory's entries
// in their order, a subdirectory's files at its place; each as its DOS path in 8.3 names
// (\LETTERS\LOAN.DOC), or as its path of long names (/Letters/Loan.doc).
Lines walk_order(const std::string& image, bool with_long_paths);

}  // namespace pwk
