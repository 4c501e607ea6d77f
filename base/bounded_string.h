// BoundedString: a byte string with a fixed maximum length; longer values keep their first N bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pwk {

template <std::size_t N>
class BoundedString {
  static_assert(N >= 1 && N <= 4 * 255, "a bounded string holds up to 255 characters");

 public:
  static constexpr std::size_t capacity = N;

  BoundedString() = default;
  BoundedString(std::string_view text) { assign(text); }  // NOLINT: converting on purpose

  void assign(std::string_view text) {
    len_ = 0;
    append(text);
  }
  void append(std::string_view text) {
    for (char c : text) append(c);
  }
  void append(char c) {
    if (len_ < N) data_[len_++] = c;
  }
  void clear() { len_ = 0; }
  // Drops the last `count` bytes (all of them when there are fewer).
  void drop_back(std::size_t count = 1) { len_ = count >= len_ ? 0 : len_ - count; }
  // Removes `count` bytes starting at 0-based index `from`.
  void erase(std::size_t from, std::size_t count) {
    if (from >= len_) return;
    if (count > len_ - from) count = len_ - from;
    for (std::size_t i = from; i + count < len_; ++i) data_[i] = data_[i + count];
    len_ -= count;
  }

  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  // 0-based access; the texts of the design count positions from 1.
  char operator[](std::size_t i) const { return data_[i]; }
  char& operator[](std::size_t i) { return data_[i]; }
  std::string_view view() const { return {data_.data(), len_}; }
  operator std::string_view() const { return view(); }  // NOLINT: converting on purpose

  friend bool operator==(const BoundedString& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, N> data_{};
  std::size_t len_ = 0;
};

// The file pattern and the keyword as the user gives them: the host's bytes of at most 255 and
// 16 characters (the keyword's slash of the command line included), a character taking up to
// four bytes in UTF-8.
constexpr std::size_t kMostBytesPerCharacter = 4;
using FileSpec = BoundedString<255 * kMostBytesPerCharacter>;
using Keyword = BoundedString<16 * kMostBytesPerCharacter>;

}  // namespace pwk
