/*
 * Checks two string helpers against fixed inputs: PathPart, which keeps a path's directory with
 * its closing slash, and StrToInt32, which gives an empty optional for text it refuses.
 */
#include <gtest/gtest.h>

#include "form/uStrUtils.h"

TEST(StrUtilsTest, PathPartKeepsEverythingUpToTheLastSlash) {
  EXPECT_EQ(PathPart("/opt/names/nameform"), "/opt/names/");
  EXPECT_EQ(PathPart("/nameform"), "/");
  EXPECT_EQ(PathPart("nameform"), "");
  EXPECT_EQ(PathPart(""), "");
  EXPECT_EQ(PathPart("a/b/"), "a/b/");
}

TEST(StrUtilsTest, StrToInt32ConvertsAsListCellsExpect) {
  struct Case {
    const char* Text;
    std::optional<int32_t> Value;
  };
  // Decimal text must fit the signed range, while hex after $ gives the raw 32 bits, so $FFFFFFFF
  // is -1. Leading blanks pass, trailing ones do not.
  const Case Cases[] = {
      {"42", 42},
      {"  42", 42},
      {"-17", -17},
      {"+5", 5},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$ff", 255},
      {"$FFFFFFFF", -1},
      {"$7fffffff", INT32_MAX},
      {"$", std::nullopt},
      {"$123456789", std::nullopt},
      {"$fg", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12 ", std::nullopt},
      {"1x", std::nullopt},
      {"-", std::nullopt},
      {"- 1", std::nullopt},
      {"0x10", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const Case& C : Cases) EXPECT_EQ(StrToInt32(C.Text), C.Value) << '"' << C.Text << '"';
}
