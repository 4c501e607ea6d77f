/*
 * Checks that growth stops at the capacity and removal at the text's end, both silently.
 */
#include "base/bounded_string.h"

#include <gtest/gtest.h>

namespace pwk {
namespace {

TEST(BoundedString, KeepsOnlyTheFirstBytesOfALongerValue) {
  BoundedString<4> s("ABCDEF");
  EXPECT_EQ(s, "ABCD");
  s.append("XY");
  EXPECT_EQ(s, "ABCD");
  s.assign("AB");
  s.append('C');
  EXPECT_EQ(s, "ABC");
}

TEST(BoundedString, EraseAndDropBackStayInsideTheText) {
  BoundedString<12> s("\\DIR\\NAME");
  s.erase(0, 1);
  EXPECT_EQ(s, "DIR\\NAME");
  // Five bytes follow index 3, so the count of 100 is cut to 5.
  s.erase(3, 100);
  EXPECT_EQ(s, "DIR");
  s.erase(7, 1);
  EXPECT_EQ(s, "DIR");
  s.drop_back(5);
  EXPECT_TRUE(s.empty());
}

}  // namespace
}  // namespace pwk
