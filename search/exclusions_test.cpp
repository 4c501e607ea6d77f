#include "search/exclusions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run_state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/headless_console.h"
#include "search/keyword_scan.h"
#include "search/mask.h"
#include "search/search_sink.h"
#include "search/walk.h"

namespace pwk {
namespace {

// DOS services with an environment and a drive whose root holds a few plain files.
class FlatDriveDos : public DosServices {
 public:
  std::optional<std::string> pwk;  // the value of PWK, or unset
  std::vector<std::string> asked;
  std::vector<std::pair<std::string, std::string>> files;  // name and contents, in order

  std::string get_env(std::string_view name) override {
    asked.emplace_back(name);
    return name == "PWK" && pwk ? *pwk : std::string();
  }
  uint16_t find_first(std::string_view path, uint8_t, FoundEntry& entry) override {
    if (path != "\\*.*") return 3;
    entry.search = std::make_unique<RootSearch>(*this);
    return entry.search->next(entry);
  }
  // Opens by the name after the last backslash, however the path before it is written.
  int open_for_reading(std::string_view path, uint8_t) override {
    std::string_view name = path.substr(path.find_last_of('\\') + 1);
    for (const auto& [file, contents] : files) {
      if (file == name) {
        unread_.push_back(contents);
        return static_cast<int>(unread_.size()) - 1;
      }
    }
    return -1;
  }
  uint32_t read_block(int handle, uint8_t* destination, uint32_t count) override {
    std::string& left = unread_.at(static_cast<std::size_t>(handle));
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(left.size()));
    std::copy_n(left.begin(), n, destination);
    left.erase(0, n);
    return n;
  }
  void close_file(int) override {}
  uint16_t file_status() override { return 0; }

  uint8_t get_dos_version() override { return 5; }
  bool get_ctrl_break() override { return false; }
  void set_ctrl_break(bool) override {}
  std::string get_current_dir() override { return "C:\\"; }
  void change_dir(std::string_view) override {}
  bool set_dir_on_drive(std::string_view) override { return true; }
  uint16_t get_extended_error() override { return 0; }
  int64_t disk_free(uint8_t) override { return -1; }
  int64_t disk_size(uint8_t) override { return -1; }
  int param_count() override { return 0; }
  std::string param_text(int) override { return {}; }
  std::string host_path(std::string_view path) override { return std::string(path); }

 private:
  class RootSearch : public DirectorySearch {
   public:
    explicit RootSearch(FlatDriveDos& dos) : dos_(dos) {}
    uint16_t next(FoundEntry& entry) override {
      if (at_ == dos_.files.size()) return 18;
      entry.name = dos_.files[at_++].first;
      return 0;
    }
    uint8_t attribute(const FoundEntry&, uint8_t bits) override { return bits & kArchive; }
    int64_t size(const FoundEntry& entry) override {
      for (const auto& [name, contents] : dos_.files)
        if (name == entry.name) return static_cast<int64_t>(contents.size());
      return 0;
    }

   private:
    FlatDriveDos& dos_;
    std::size_t at_ = 0;
  };
  std::vector<std::string> unread_;  // what is left to read of each opened file
};

class Hits : public SearchSink {
 public:
  std::vector<std::string> lines;
  void file_found(std::string_view line) override { lines.emplace_back(line); }
  void file_unreadable(std::string_view, std::string_view) override {}
};

class Exclusions : public ::testing::Test {
 protected:
  void SetUp() override {
    run_state = RunState{};
    install_dos(&dos_);
  }
  void TearDown() override { install_dos(nullptr); }

  std::vector<std::string> load(std::optional<std::string> value) {
    dos_.pwk = std::move(value);
    run_state.excluded_count = 99;  // a stale count must not survive the load
    load_exclusions();
    std::vector<std::string> entries;
    for (uint16_t i = 0; i < run_state.excluded_count; ++i) {
      entries.emplace_back(run_state.excluded_exts[i].view());
    }
    return entries;
  }

  FlatDriveDos dos_;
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
  EXPECT_EQ(dos_.asked.front(), "PWK");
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
    EXPECT_EQ(extension_allowed(BoundedString<4>(extension)), allowed) << extension;
  }
  load(std::nullopt);
  EXPECT_TRUE(extension_allowed(BoundedString<4>("")));
  EXPECT_TRUE(extension_allowed(BoundedString<4>(".TXT")));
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
    EXPECT_EQ(extension_allowed(name_extension(c.name)), c.allowed);
  }
}

// Only the keyword walk leaves files with a listed extension alone; without a keyword they are
// listed like any other.
TEST_F(Exclusions, KeepOnlyTheKeywordSearchAway) {
  HeadlessConsole console;
  console.end_input();
  install_console(&console);
  Hits hits;
  run_state.sink = &hits;
  run_state.drive_spec.assign("C:");
  dos_.files = {
      {"NOTES.TXT", "CASH"}, {"package.json", "cash"}, {"README", "Cash"}, {"MEMO.DOC", "CASH"}};
  load("txt;JSON");
  run_state.match_all = true;
  walk_names(BoundedString<12>("*.*"), "\\");
  EXPECT_EQ(hits.lines, (std::vector<std::string>{"C:\\NOTES.TXT", "C:\\package.json", "C:\\README",
                                                  "C:\\MEMO.DOC"}));

  hits.lines.clear();
  BoundedString<16> keyword("CASH");
  run_state.key_len = static_cast<uint16_t>(keyword.size());
  run_state.key_len_minus_1 = static_cast<uint16_t>(keyword.size() - 1);
  run_state.carry_base = static_cast<uint16_t>(32770 - keyword.size());
  build_keyword_tables(keyword);
  walk_contents(BoundedString<12>("*.*"), "\\", keyword);
  EXPECT_EQ(hits.lines, (std::vector<std::string>{"C:\\README", "C:\\MEMO.DOC"}));
  install_console(nullptr);
}

}  // namespace
}  // namespace pwk
