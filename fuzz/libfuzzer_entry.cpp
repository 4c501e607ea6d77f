// The libFuzzer entry of one target, chosen by PWK_FUZZ_TARGET when the fuzz build compiles it.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return pwk::fuzz::PWK_FUZZ_TARGET(data, size);
}
