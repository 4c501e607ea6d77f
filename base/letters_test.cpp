/*
 * Checks both ends of a to z and the bytes just outside.
 */
#include "base/letters.h"

#include <gtest/gtest.h>

namespace pwk {
namespace {

TEST(UpcaseCopy, RaisesOnlyTheLettersAToZ) {
  EXPECT_EQ(upcase_copy("az{}`@[\x82\xE1Zq"), "AZ{}`@[\x82\xE1ZQ");
}

}  // namespace
}  // namespace pwk
