// Numbers read from option values: the whole text is the number, or there is
// none; values outside the range are refused like words.

#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "CommandLine.h"

namespace {

// Checks the parsers that return an optional, where an empty result stands for malformed text, a
// value out of range or a null pointer. Each table pairs a text with its expected result and
// compares the two directly, so a parsed 0 stays distinct from a refusal.
TEST(OptionNumbers, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  };
  const Case cases[] = {
      {"0", 0},       {"42", 42},          {"+7", 7},           {"-3", -3},          {"007", 7},
      {"2147483647", INT_MAX},             {"", std::nullopt},  {"-", std::nullopt}, {"+", std::nullopt},
      {" 4", std::nullopt},                {"4 ", std::nullopt}, {"4x", std::nullopt}, {"2.0", std::nullopt},
      {"1e3", std::nullopt},               {"0x10", std::nullopt}, {"--1", std::nullopt},
      {"2147483648", std::nullopt},        {"99999999999999999999999", std::nullopt},
  };
  // The upper limit is tested from both sides: 2147483647 is taken and 2147483648 refused. The
  // quotes in the failure message make blanks and the empty text visible.
  for (const Case& k : cases) EXPECT_EQ(ParseWholeNumber(k.text, -10, INT_MAX), k.value) << "'" << k.text << "'";
  EXPECT_EQ(ParseWholeNumber("-11", -10, 10), std::nullopt);
  EXPECT_EQ(ParseWholeNumber(nullptr, 0, 10), std::nullopt);
}

TEST(OptionNumbers, DecimalNumbers) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"3", 3},           {"2.5", 2.5},          {"-1", -1},           {"+0.25", 0.25},      {".5", 0.5},
      {"5.", 5},          {"1e2", 100},          {"1E-3", 1e-3},       {"2.5e+1", 25},       {"", std::nullopt},
      {".", std::nullopt}, {"e3", std::nullopt}, {"1e", std::nullopt}, {"1e+", std::nullopt}, {"nan", std::nullopt},
      {"inf", std::nullopt}, {"infinity", std::nullopt}, {"0x1p3", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt}, {"1,5", std::nullopt}, {"1e400", std::nullopt}, {"-1e400", std::nullopt},
  };
  // The limits are wide enough that the ordinary rows are decided by their syntax alone; 1e400
  // lies beyond them and beyond what a double can hold.
  for (const Case& k : cases) EXPECT_EQ(ParseDecimal(k.text, -1e300, 1e300), k.value) << "'" << k.text << "'";
  EXPECT_EQ(ParseDecimal("100.5", 1, 100), std::nullopt);
  // The upper limit itself is accepted.
  EXPECT_EQ(ParseDecimal("100", 1, 100), 100);
  EXPECT_EQ(ParseDecimal(nullptr, 0, 1), std::nullopt);
}

}  // namespace
