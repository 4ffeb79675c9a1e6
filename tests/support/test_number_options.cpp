// The strict parsing of numeric option values: the whole text is the number,
// within its range, or it is refused (atoi once took "5abc" as 5 and
// "4294967297" as 1).

#include <gtest/gtest.h>

#include <climits>

#include "CommandLine.h"

namespace {

// Runs tables of texts through the parsers that return a bool and store the number through a
// pointer, then checks the message WholeNumberOption prints when it refuses a value. Both the
// return value and the stored number are compared, so a refusal must leave the caller's variable
// as it was.
TEST(NumberOptions, WholeNumbers) {
  struct Case {
    const char* text;
    // Both ends belong to the range: "-1" is taken with min -1, while "0" is refused with min 1.
    int min, max;
    bool taken;
    int value;
  } cases[] = {
      {"5", 1, INT_MAX, true, 5},
      {"+7", 0, 10, true, 7},
      {"-1", -1, 10, true, -1},
      {"2147483647", 0, INT_MAX, true, INT_MAX},
      {"0", 1, INT_MAX, false, 0},
      {"11", 0, 10, false, 0},
      {"-5", 0, INT_MAX, false, 0},
      {"4294967297", 0, INT_MAX, false, 0},
      {"99999999999999999999", 0, INT_MAX, false, 0},
      {"5abc", 0, INT_MAX, false, 0},
      {"1e3", 0, INT_MAX, false, 0},
      {"1.0", 0, INT_MAX, false, 0},
      {"", 0, INT_MAX, false, 0},
      {" 5", 0, INT_MAX, false, 0},
      {"5 ", 0, INT_MAX, false, 0},
      {"0x10", 0, INT_MAX, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int value = 0;
    EXPECT_EQ(ParseWholeNumber(c.text, c.min, c.max, &value), c.taken);
    EXPECT_EQ(value, c.value);
  }
  // Starting from 3 rather than 0 shows that a refused call stores nothing, not even a zero.
  int untouched = 3;
  EXPECT_FALSE(ParseWholeNumber(nullptr, 0, 1, &untouched));
  EXPECT_EQ(untouched, 3);
}

TEST(NumberOptions, DecimalNumbers) {
  struct Case {
    const char* text;
    bool taken;
    double value;
  } cases[] = {
      {"0.5", true, 0.5}, {"1e-3", true, 1e-3}, {"-2", true, -2}, {"10", true, 10},
      {"10.5", false, 0}, {"0.5x", false, 0}, {"nan", false, 0}, {"inf", false, 0},
      {"0x1p3", false, 0}, {"1e999", false, 0}, {"", false, 0},  {".", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 0;
    // The range is -5 to 10 for every row, so "10" is taken at the upper end and "10.5" is refused
    // although it is well formed.
    EXPECT_EQ(ParseDecimalNumber(c.text, -5, 10, &value), c.taken);
    EXPECT_EQ(value, c.value);
  }
}

TEST(NumberOptions, ARefusedValueIsReportedWithTheOption) {
  // The 9 must survive the refusal, so a default set beforehand stays in force.
  int value = 9;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WholeNumberOption("--times", "-1", 1, 100, &value));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: invalid value for --times: -1 (a whole number from 1 to 100 is expected)\n");
  EXPECT_EQ(value, 9);
}

}  // namespace
