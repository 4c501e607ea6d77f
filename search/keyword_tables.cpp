// The keyword tables of a search: the keyword in both cases and the probes of the candidate
// filter, chosen by how rare their bytes are.
#include "search/keyword_tables.h"

#include "base/letters.h"

namespace pwk {
namespace {

// How often a byte turns up in text and program sources, roughly, in parts per thousand; letters
// count both cases.
int commonness(uint8_t c) {
  static constexpr int kLetters[26] = {80, 15, 40, 40, 120, 25, 20, 40, 80, 2,  7, 50, 30,
                                       70, 70, 30, 1,  60,  70, 90, 30, 10, 15, 5, 15, 1};
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c == ' ') return 150;
  if (c == '\n' || c == '\t' || c == 0) return 30;
  if (c == '_' || c == '(' || c == ')' || c == ';' || c == ',' || c == '.' || c == '*' ||
      c == '=' || c == '-' || c == '>' || c == '/' || c == '"' || (c >= '0' && c <= '9')) {
    return 20;
  }
  if (c >= 0x21 && c <= 0x7E) return 5;
  return 1;
}

KeyProbe probe_at(const Keyword& keyword, int32_t at) {
  const char c = keyword[static_cast<std::size_t>(at)];
  const char fold = is_upper_letter(static_cast<uint8_t>(c)) ? 0x20 : 0;
  return {at, fold, static_cast<char>(c | fold)};
}

// The rarest position, then the rarest of the others; the earlier one on a tie.
void choose_probes(KeywordTables& tables) {
  const Keyword& keyword = tables.keyword;
  const auto key_len = static_cast<int32_t>(keyword.size());
  auto commonness_at = [&keyword](int32_t i) {
    return commonness(static_cast<uint8_t>(keyword[static_cast<std::size_t>(i)]));
  };
  int32_t rarest = 0;
  for (int32_t i = 1; i < key_len; ++i) {
    if (commonness_at(i) < commonness_at(rarest)) rarest = i;
  }
  int32_t second = rarest == 0 ? 1 : 0;
  for (int32_t i = second + 1; i < key_len; ++i) {
    if (i != rarest && commonness_at(i) < commonness_at(second)) second = i;
  }
  tables.probes[0] = probe_at(keyword, rarest);
  tables.probes[1] = probe_at(keyword, second);
}

}  // namespace

KeywordTables build_keyword_tables(const Keyword& keyword) {
  KeywordTables tables;
  tables.keyword = keyword;
  tables.key_len = static_cast<uint16_t>(keyword.size());
  tables.key_len_minus_1 = static_cast<uint16_t>(tables.key_len - 1);
  tables.key_lower = keyword;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    const auto c = static_cast<uint8_t>(keyword[i]);
    if (is_upper_letter(c)) tables.key_lower[i] = static_cast<char>(c + 32);
  }
  if (keyword.size() >= 2) choose_probes(tables);
  return tables;
}

}  // namespace pwk
