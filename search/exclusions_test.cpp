#include "search/exclusions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless_console.h"
#include "platform/dos/fake_dos.h"
#include "search/mask.h"
#include "search/walk.h"
#include "ui/recording_sink_testing.h"

namespace pwk {
namespace {

class Exclusions : public ::testing::Test {
 protected:
  void SetUp() override {
    install_console(&console_);
    install_dos(&dos_);
  }

  // The entries made from PWK, or from no PWK at all.
  std::vector<std::string> load(std::optional<std::string> value) {
    dos_.clear_env();
    if (value) dos_.set_env("PWK", *value);
    list_ = load_exclusions();
    std::vector<std::string> entries;
    for (uint16_t i = 0; i < list_.excluded_count; ++i) {
      entries.emplace_back(list_.excluded_exts[i].view());
    }
    return entries;
  }
  bool allowed(std::string_view extension) const {
    return extension_allowed(list_, BoundedString<4>(extension));
  }

  ExclusionList list_;
  HeadlessConsole console_;
  FakeDos dos_;
  RecordingSink sink_;
};

TEST_F(Exclusions, EntriesMadeFromThePwkValue) {
  struct Case {
    std::optional<std::string> value;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}},
      {"", {}},
      {"TXT;EXE", {".TXT", ".EXE"}},
      {"txt", {".TXT"}},
      {"TEXT", {".TEX"}},
      {"ABCDE", {".ABC"}},
      {";EXE", {"", ".EXE"}},
      {";", {""}},
      {"EXE;", {".EXE"}},
      {"EXE;;COM", {".EXE", ".", ".COM"}},
      {".TXT", {"..TX"}},
      {" TXT", {". TX"}},
      {"TXT;EXE;COM;BAK", {".TXT", ".EXE", ".COM"}},
      {"A;B;C;D;E;F;G", {".A", ".B", ".C", ".D", ".E", ".F"}},
      {std::string(12, ';'), {"", ".", ".", ".", ".", ".", ".", ".", ".", ".", ".", "."}},
      {std::string(300, 'x'), {".XXX"}},
      {"t\xe4t;b", {".T\xe4T", ".B"}},  // only a to z are raised
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("PWK=" + c.value.value_or("(unset)"));
    EXPECT_EQ(load(c.value), c.entries);
  }
}

TEST_F(Exclusions, ExtensionMustEqualAnEntryExactly) {
  load(";TXT;;c");
  // Found names reach the list raised, so a lower-case extension is a different one; a dot
  // alone is an entry of its own, though no found name's extension is a dot alone.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},    {".TXT", false}, {".C", false},  {".", false},
      {".txt", true}, {".TX", true},   {".CPP", true},
  };
  for (const auto& [extension, allowed] : cases) {
    EXPECT_EQ(this->allowed(extension), allowed) << extension;
  }
  load(std::nullopt);
  EXPECT_TRUE(this->allowed(""));
  EXPECT_TRUE(this->allowed(".TXT"));
}

// The extension a found name is tested by, short or long, in whatever case the host gives it.
TEST_F(Exclusions, FoundNamesAreExcludedByTheirExtension) {
  struct Case {
    std::string pwk, name;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"JSON", "package.json", false},
      {"JSO", "package.json", false},
      {"TXT", "readme.txt", false},
      {"TXT", "README.TXT", false},
      {"GZ", "archive.tar.gz", false},
      {"TAR", "archive.tar.gz", true},
      {";", ".bashrc", false},
      {";", "MAKEFILE", false},
      {";", "foo.", false},
      {"EXE;;COM", "foo.", true},
      {"BASHRC", ".bashrc", true},
      {"DOC", "Letterhead.doc", false},
      {"EXE", "Letterhead.doc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("PWK=" + c.pwk + " name " + c.name);
    load(c.pwk);
    EXPECT_EQ(allowed(name_extension(c.name)), c.allowed);
  }
}

// Only the keyword walk leaves files with a listed extension alone; without a keyword they are
// listed like any other.
TEST_F(Exclusions, KeepOnlyTheKeywordSearchAway) {
  load("txt;JSON");
  for (const char* name : {"NOTES.TXT", "package.json", "README", "MEMO.DOC"}) {
    dos_.add_file(std::string("C:\\") + name, "Cash");
  }
  auto search = [&](std::string_view keyword) {
    sink_.lines.clear();
    run_search({BoundedString<2>("C:"), FileSpec("\\*.*"), Keyword(keyword), list_}, sink_);
    return sink_.lines;
  };
  EXPECT_EQ(search(""), (std::vector<std::string>{"C:\\MEMO.DOC", "C:\\NOTES.TXT", "C:\\README",
                                                  "C:\\package.json"}));
  EXPECT_EQ(search("CASH"), (std::vector<std::string>{"C:\\MEMO.DOC", "C:\\README"}));
}

}  // namespace
}  // namespace pwk
