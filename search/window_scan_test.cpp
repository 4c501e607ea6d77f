// Tests of the keyword tables and of the window scan, which the program's scan is held against,
// over data in memory.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/candidate_scan.h"
#include "search/keyword_scan_testing.h"
#include "search/window_scan_testing.h"

namespace pwk {
namespace {

const uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

bool scan_text(const KeywordTables& tables, std::string_view text) {
  return window_scan(tables, build_skip_tables(tables), bytes_of(text),
                     static_cast<int32_t>(text.size()) - static_cast<int32_t>(tables.key_len));
}

TEST(KeywordTables, FoldLettersOnly) {
  struct Case {
    std::string keyword, key_lower;
  };
  const Case cases[] = {
      {"CASH", "cash"},
      {"Z@", "z@"},
      {"[1_\x82", "[1_\x82"},
      {"X{`", "x{`"},
      {"ABCDEFGHIJKLMNO", "abcdefghijklmno"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyword_tables_for(c.keyword).key_lower.view(), c.key_lower) << c.keyword;
  }
}

// CASH over "cash, SASH sash": the window starts at index 11 and skips back to index 0.
TEST(WindowScan, WorkedExampleStepByStep) {
  const KeywordTables key = keyword_tables_for("CASH");
  const SkipTables skip = build_skip_tables(key);
  const std::string data = "cash, SASH sash";
  struct Step {
    int32_t start;
    char byte;
    int32_t skip;
  };
  const Step steps[] = {{11, 's', 2}, {9, 'H', 3}, {6, 'S', 2}, {4, ',', 4}};
  int32_t p = static_cast<int32_t>(data.size()) - 4;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.start);
    ASSERT_EQ(p, step.start);
    EXPECT_EQ(data[p], step.byte);
    EXPECT_FALSE(window_holds_keyword(key, bytes_of(data) + p));
    EXPECT_EQ(window_skip(key, skip, static_cast<uint8_t>(data[p])), step.skip);
    p -= step.skip;
  }
  EXPECT_EQ(p, 0);
  EXPECT_TRUE(window_holds_keyword(key, bytes_of(data)));
  EXPECT_TRUE(scan_text(key, data));
}

TEST(WindowScan, QuickTestNeedsBothEndsAndTheFullTestEveryPosition) {
  const KeywordTables key = keyword_tables_for("CASH");
  struct Case {
    const char* window;
    bool holds;
  };
  const Case cases[] = {{"cAsH", true},  {"CASX", false}, {"XASH", false},
                        {"CXSH", false}, {"CAXH", false}, {"CASS", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(window_holds_keyword(key, bytes_of(c.window)), c.holds) << c.window;
  }
}

TEST(WindowScan, TriesTheFirstAndLastWindowButNothingBeyond) {
  const KeywordTables key = keyword_tables_for("CASH");
  const SkipTables skip = build_skip_tables(key);
  const std::string data = "xxxxxxCASHcash";
  EXPECT_TRUE(window_scan(key, skip, bytes_of(data), 10));   // the last window holds "cash"
  EXPECT_TRUE(window_scan(key, skip, bytes_of(data), 6));    // the first window holds "CASH"
  EXPECT_FALSE(window_scan(key, skip, bytes_of(data), 5));   // both lie past the last window
  EXPECT_FALSE(window_scan(key, skip, bytes_of(data), -1));  // no window at all
  EXPECT_TRUE(window_scan(key, skip, bytes_of("CASHxxxxxxxxxx"), 10));
}

// The scan against a plain search that folds a to z onto A to Z, over data made of a few
// letters in both cases and the bytes next to them that must not fold, so that near misses and
// repeated letters are common: a skip that passes over a match shows up here.
TEST(WindowScan, AgreesWithAPlainCaseFoldingSearch) {
  const std::string data_bytes = "ABCabcAaBb[{]}@`^~_\x7f\x80\xa0\xc1\xe1\x01 ";
  const std::string key_bytes = "ABCAB[]@^_\x80\xa0\xc1\xe1";
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  auto reference = [&](const std::string& key, const std::string& data) {
    for (std::size_t start = 0; start + key.size() <= data.size(); ++start) {
      std::size_t i = 0;
      while (i < key.size() && fold(data[start + i]) == key[i]) ++i;
      if (i == key.size()) return true;
    }
    return false;
  };
  std::mt19937 random(20250107);
  auto pick = [&](const std::string& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  int found = 0;
  for (int n = 0; n < 4000; ++n) {
    std::string key(2 + below(14), ' ');
    for (char& c : key) c = pick(key_bytes);
    std::string data(below(200), ' ');
    for (char& c : data) c = pick(data_bytes);
    // Plant the keyword in half the cases, each letter in a random case.
    if (below(2) == 0 && data.size() >= key.size()) {
      std::size_t at = below(data.size() - key.size() + 1);
      for (std::size_t i = 0; i < key.size(); ++i) {
        const bool letter = key[i] >= 'A' && key[i] <= 'Z';
        data[at + i] = letter && below(2) ? static_cast<char>(key[i] + 32) : key[i];
      }
    }
    const KeywordTables bounded = keyword_tables_for(key);
    const bool expected = reference(key, data);
    found += expected;
    ASSERT_EQ(scan_text(bounded, data), expected) << "case " << n << " key " << key;
  }
  EXPECT_GT(found, 1000);  // the generator does produce matches
}

}  // namespace
}  // namespace pwk
