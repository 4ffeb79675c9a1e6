// String helpers that tell numbers from keywords, and the whole-second timer.

#include <gtest/gtest.h>

#include <cmath>

#include "Chrono.h"
#include "mystring.h"

namespace {

// IsInt wants an optional sign and at least one digit, so "-" fails. IsFloat judges which
// characters occur and not their order: "1.2.3", "--" and even the empty string pass, while a
// blank or an upper-case E fails. A 1 from IsFloat therefore does not promise that the text is a
// number.
TEST(Strings, IsIntAndIsFloat) {
  const struct {
    const char* s;
    int isInt;
    int isFloat;
  } cases[] = {
      {"12", 1, 1},   {"-3", 1, 1},    {"+0", 1, 1},   {"1.5", 0, 1},  {"", 0, 1},
      {"-", 0, 1},    {"+", 0, 1},     {"1e3", 0, 1},  {" 1", 0, 0},   {"0.25", 0, 1},
      {"-1e-05", 0, 1}, {"3", 1, 1},   {"1E5", 0, 0},  {"nan", 0, 0},  {"0.1 ", 0, 0},
      {"1.2.3", 0, 1}, {"e", 0, 1},    {"--", 0, 1},   {"+-1", 0, 1},  {"12a", 0, 0},
      {"Uniform", 0, 0}, {"007", 1, 1},
  };
  // The quotes in the message make an empty string or a trailing blank visible when a case fails.
  for (const auto& c : cases) {
    EXPECT_EQ(IsInt(c.s), c.isInt) << '"' << c.s << '"';
    EXPECT_EQ(IsFloat(c.s), c.isFloat) << '"' << c.s << '"';
  }
}

TEST(Strings, ConversionsFollowAtoiAndAtof) {
  EXPECT_EQ(Int("  42abc"), 42);
  EXPECT_EQ(Int("-7"), -7);
  EXPECT_EQ(Int("x"), 0);
  EXPECT_EQ(Double("2.5e2"), 250.0);
  EXPECT_EQ(Double("-0.125xyz"), -0.125);
  EXPECT_EQ(Double("word"), 0.0);
  // The bound stays below 127 because a signed char can't exceed 127, so a test of c <= 127 would
  // never end the loop.
  for (char c = 0; c < 127; c++) EXPECT_EQ(IsDigit(c), (c >= '0' && c <= '9') ? 1 : 0);
}

TEST(Strings, ReplaceFilterAndEmptyLine) {
  EXPECT_EQ(StringReplace('_', " ", "a_b_c"), "a b c");
  EXPECT_EQ(StringReplace('_', "\\_", "x_y"), "x\\_y");
  EXPECT_EQ(StringReplace('a', "", "banana"), "bnn");
  EXPECT_EQ(Filter("a,b,,c", ','), "abc");
  EXPECT_EQ(Filter("", ','), "");
  EXPECT_EQ(EmptyLine(""), 1);
  EXPECT_EQ(EmptyLine(" \t\n"), 1);
  // A carriage return counts as content, unlike blank, tab and newline.
  EXPECT_EQ(EmptyLine(" \r"), 0);
  EXPECT_EQ(EmptyLine(" x "), 0);
  EXPECT_EQ(std::string(digit, 10), "0123456789");
  EXPECT_EQ(_empty, 'o');
}

TEST(Timer, CountsWholeSeconds) {
  Chrono chrono;
  chrono.Reset();
  EXPECT_EQ(chrono.GetTime(), 0.0);
  EXPECT_EQ(chrono.GetCount(), 0);
  EXPECT_TRUE(std::isnan(chrono.GetTimePerCount()));
  for (int k = 0; k < 3; k++) {
    chrono.Start();
    chrono.Stop();
    ++chrono;
  }
  EXPECT_EQ(chrono.GetCount(), 3);
  double total = chrono.GetTime();
  EXPECT_EQ(total, std::floor(total));  // whole seconds only
  EXPECT_GE(total, 0.0);
  // Each pair can gain a second if the clock ticks between Start and Stop, so three quick pairs
  // give at most 3.
  EXPECT_LE(total, 3.0);
  EXPECT_EQ(chrono.GetTimePerCount(), total / 3);
  chrono.Reset();
  EXPECT_EQ(chrono.GetCount(), 0);
}

}  // namespace
