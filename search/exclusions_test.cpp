#include "search/exclusions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run_state.h"
#include "platform/dos.h"
#include "search/mask.h"

namespace pwk {
namespace {

// DOS services that know only an environment; nothing else is called by the list.
class EnvOnlyDos : public DosServices {
 public:
  std::optional<std::string> pwk;  // the value of PWK, or unset
  std::vector<std::string> asked;

  std::string get_env(std::string_view name) override {
    asked.emplace_back(name);
    return name == "PWK" && pwk ? *pwk : std::string();
  }
  uint8_t get_dos_version() override { return 5; }
  bool get_ctrl_break() override { return false; }
  void set_ctrl_break(bool) override {}
  std::string get_current_dir() override { return "C:\\"; }
  void change_dir(std::string_view) override {}
  bool set_dir_on_drive(std::string_view) override { return false; }
  uint16_t get_extended_error() override { return 0; }
  uint16_t find_first(std::string_view, uint8_t, FoundEntry&) override { return 18; }
  int64_t disk_free(uint8_t) override { return -1; }
  int64_t disk_size(uint8_t) override { return -1; }
  int open_for_reading(std::string_view, uint8_t) override { return -1; }
  uint32_t read_block(int, uint8_t*, uint32_t) override { return 0; }
  void close_file(int) override {}
  uint16_t file_status() override { return 0; }
  int param_count() override { return 0; }
  std::string param_text(int) override { return {}; }
  std::string host_path(std::string_view) override { return {}; }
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

  EnvOnlyDos dos_;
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

}  // namespace
}  // namespace pwk
