// How a fuzz target reports a wrong result.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_targets.h"

namespace pwk::fuzz {

void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace pwk::fuzz
