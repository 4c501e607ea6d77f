// Output that reaches the user while the search runs, in a real terminal: a folder that is slow
// to list comes after the first hit, and the main screen and that hit are there long before the
// end screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tmux_session.h"

namespace pwk::testing {
namespace {

namespace fs = std::filesystem;

TEST(OutputFlowInTerminal, TheFirstHitShowsWhileALaterFolderIsSlowToList) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  char pattern[] = "/tmp/pwk-flow-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path tree = pattern;
  std::ofstream(tree / "A.TXT") << "first";
  fs::create_directory(tree / "slow");
  std::ofstream(tree / "slow" / "X.TXT") << "after the slow folder";
  TmuxOptions options;
  // The shim is no sanitized library; the sanitizer's own check of the library order is off.
  options.environment = {"PWK_DRIVE_K=" + tree.string(),
                         std::string("LD_PRELOAD=") + PWK_SLOW_LISTING_SHIM,
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  TmuxSession session(std::string("'") + PWK_BINARY + "' 'K:*.TXT'; exec sleep 600", options);
  ASSERT_TRUE(session.wait_for_text("K:\\A.TXT", 2500ms)) << session.text();
  const std::string while_slow = session.text();
  EXPECT_NE(while_slow.find("The Pathwhisker - 086 Version 2.3"), std::string::npos);
  EXPECT_NE(while_slow.find("Filename  = \\*.TXT"), std::string::npos);
  EXPECT_EQ(while_slow.find("Press any key to Exit."), std::string::npos) << while_slow;
  EXPECT_EQ(while_slow.find("X.TXT"), std::string::npos);
  EXPECT_TRUE(session.wait_for_text("Press any key to Exit.")) << session.text();
  EXPECT_NE(session.text().find("K:\\slow\\X.TXT"), std::string::npos);
  fs::remove_all(tree);
}

}  // namespace
}  // namespace pwk::testing
