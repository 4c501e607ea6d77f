// Every fuzz target's seed corpus, and every input that once found a fault, replayed as
// regression inputs: a target aborts on a wrong result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// Runs the targets one after another in this process, each over the files in the corpus folder
// that bears its name, so an abort ends the whole test program before later inputs are tried. A
// new target is replayed only once it has a row in this table.
TEST(FuzzCorpus, EveryTargetTakesItsCorpus) {
  struct Target {
    std::string name;
    int (*run)(const uint8_t*, std::size_t);
  };
  for (const Target& target : std::vector<Target>{
           {"mask", fuzz::mask_target},
           {"command_line", fuzz::command_line_target},
           {"exclusions", fuzz::exclusions_target},
           {"keyword_scan", fuzz::keyword_scan_target},
           {"key_decoder", fuzz::key_decoder_target},
           {"fat_image", fuzz::fat_image_target},
           {"iso_image", fuzz::iso_image_target},
           {"disk_content", fuzz::disk_content_target},
       }) {
    SCOPED_TRACE(target.name);
    fs::path folder = fs::path(PWK_SOURCE_DIR) / "fuzz" / "corpus" / target.name;
    int inputs = 0;
    // A missing folder makes the iterator throw, which ends the test before the remaining targets
    // run.
    for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
      std::ifstream file(item.path(), std::ios::binary);
      // The braces matter: with parentheses this could parse as a function declaration. An empty
      // file gives a size of 0, which a target must accept too.
      std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      EXPECT_EQ(target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
      ++inputs;
    }
    // An existing but empty folder would otherwise pass with nothing replayed.
    EXPECT_GT(inputs, 0) << "no corpus in " << folder;
  }
}

}  // namespace
}  // namespace pwk
