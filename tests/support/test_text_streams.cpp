// Text streams: the number format and lazy separators of the text files, and
// the word-by-word reading operations of the init-file readers.

#include <gtest/gtest.h>

#include <sstream>

#include "TempDir.h"
#include "mystream.h"

namespace {

struct DoubleCase {
  double value;
  const char* text;
};

// The cut to three decimals comes before the rounding to six significant digits: 1234.5678 becomes
// 1234.567 and then prints as 1234.57. Small negative values are cut to a plain 0, without a sign.
TEST(TextOutput, DoublesAreCutTowardZeroThenWrittenWithSixDigits) {
  const DoubleCase cases[] = {
      {0.12349, "0.123"},
      {-1.2345, "-1.234"},
      {1234.5678, "1234.57"},
      {123456.7891, "123457"},
      {1234567.891, "1.23457e+06"},
      {2.0, "2"},
      {0.0, "0"},
      {-0.0, "0"},
      {0.0009, "0"},
      {-0.0009, "0"},
      {-1e-300, "0"},
      {0.9999, "0.999"},
      {99.9999, "99.999"},
      {-99.9999, "-99.999"},
      {1.005, "1.004"},  // stored a little below 1.005
      {0.29, "0.29"},
      {2.675, "2.675"},
      {0.001, "0.001"},
      {-0.0011, "-0.001"},
      {1e-3 * 7, "0.007"},
      // Beyond the reach of a 32-bit cut: the cut stays exact in double precision.
      {2147483.649, "2.14748e+06"},
      {3e9 + 0.5, "3e+09"},
      {-5e9 - 0.75, "-5e+09"},
      {123456789012.3456, "1.23457e+11"},
      {1e300, "1e+300"},
      {-1e308, "-1e+308"},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(CutDoubleText(c.value), c.text) << "value " << c.value;
  }
}

TEST(TextOutput, FileHoldsTheCutValuesWithLazyTabs) {
  TempDir dir;
  {
    otstream os(dir.File("values"), "txt");
    // A number or string leaves a tab owed, which is written only when something follows. LINE
    // counts as something, so each line ends in a tab and a newline.
    os << 0.12349 << -1.2345 << 1234.5678 << LINE;
    os << 1 << 2 << 3 << LINE;
    os << 1 << 2 << 3 << '\n';
    // The explicit tab comes after the owed one, which is why two tabs stand between 7.5 and 8.
    os << 7.5 << '\t' << 8 << '\n';
    os << "word" << std::string("other") << 2.5f << LINE;
    // Single characters leave no tab owed, so these run together as cd9. The 9 does owe one, and
    // close() drops it.
    os << 'c' << 'd' << 9;
    os.close();  // no trailing tabulator from close()
  }
  EXPECT_EQ(ReadWholeFile(dir.File("values.txt")),
            "0.123\t-1.234\t1234.57\t\n"
            "1\t2\t3\t\n"
            "1\t2\t3\t\n"
            "7.5\t\t8\t\n"
            "word\tother\t2.5\t\n"
            "cd9");
}

TEST(TextOutput, ManipulatorsPayThePendingTabFirst) {
  TempDir dir;
  {
    otstream os(dir.File("m"));
    // FLUSH pays the tab owed by 2, so 3 follows without a second one. CLOSE also pays, unlike
    // close(), which leaves a tab at the end of the file.
    os << 1 << TAB << 2 << FLUSH << 3 << CLOSE;
    os << 4;  // lost: the stream is closed
  }
  EXPECT_EQ(ReadWholeFile(dir.File("m")), "1\t\t2\t3\t");
}

TEST(TextOutput, DestructorClosesWithoutPendingTab) {
  TempDir dir;
  {
    otstream os(dir.File("d"));
    os << 1 << 2;
  }
  EXPECT_EQ(ReadWholeFile(dir.File("d")), "1\t2");
}

TEST(TextOutput, AppendAddsAndOverwriteTruncates) {
  TempDir dir;
  // The stream is local to the lambda, so its destructor closes the file before the next call
  // opens it or the test reads it.
  auto write = [&](const std::string& name, const std::string& ext, FileMode mode, int value) {
    otstream os(dir.File(name), ext, mode);
    os << value << LINE;
  };
  write("f", "x", OVERWRITE, 1);
  write("f", "x", APPEND, 2);
  EXPECT_EQ(ReadWholeFile(dir.File("f.x")), "1\t\n2\t\n");
  write("f", "x", OVERWRITE, 3);
  EXPECT_EQ(ReadWholeFile(dir.File("f.x")), "3\t\n");
  write("g", "", OVERWRITE, 4);  // an empty extension keeps the point
  EXPECT_EQ(ReadWholeFile(dir.File("g.")), "4\t\n");
}

TEST(TextOutput, UnopenableFileRaisesStreamException) {
  TempDir dir;
  // The directory "missing" does not exist, and opening a file for output does not create it.
  std::string name = dir.File("missing/dir");
  testing::internal::CaptureStderr();
  try {
    otstream os(name, "ext");
    FAIL() << "no exception";
  } catch (StreamException& e) {
    EXPECT_EQ(e.comment, "cannot open otstream : " + name + ".ext\n");
    std::ostringstream published;
    e.publish(published);
    EXPECT_EQ(published.str(), e.comment + "\n");
  }
  // The failure is reported twice in different words: on stderr when the open fails, and in the
  // exception's comment, which publish writes with one more newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read-open " + name + ".ext\n");
}

TEST(TextOutput, SettersRefuseOutOfRangeValuesWithTheirSignature) {
  TempDir dir;
  otstream os(dir.File("s"));
  try {
    os.setprecision(21);
    FAIL();
  } catch (StreamException& e) {
    EXPECT_EQ(e.comment, "otstream::setprecision()\n\tout of range precision: \n");
  }
  try {
    os.setformat(tab_delimited, 5, 5);
    FAIL();
  } catch (StreamException& e) {
    EXPECT_EQ(e.comment, "otstream::setformat()\n\tstream mode argument should be space_filled\n");
  }
  try {
    // The precision 5 is valid here and only the justification 0 is refused. The message names
    // both setformat and the setter it went through.
    os.setformat(space_filled, 5, 0);
    FAIL();
  } catch (StreamException& e) {
    EXPECT_EQ(e.comment,
              "otstream::setformat()\n\totstream::setjustification()\n\t"
              "out of range justification: \n");
  }
  // None of the refused calls left a trace, not even the one whose precision was acceptable. The
  // next lines then accept 1 and 20, the ends of the allowed range.
  EXPECT_EQ(os.precision, default_precision);
  os.setprecision(1);
  os.setprecision(20);
  EXPECT_EQ(os.precision, 20);
}

TEST(TextOutput, SpaceFilledFormatRightAlignsWithoutCutting) {
  TempDir dir;
  {
    otstream os(dir.File("sf"));
    // Four significant digits in eight columns: 12 gets six blanks before it, and 3.14159 is
    // rounded to 3.142 where a cut would give 3.141. No tab is owed at the end of the line in this
    // mode.
    os.setformat(space_filled, 4, 8);
    os << 12 << 3.14159 << TAB << "ab" << 'c' << LINE;
    // Going back to tabs without further arguments restores both defaults and the cutting, so
    // 1.23456 prints as 1.234.
    os.setformat(tab_delimited);
    EXPECT_EQ(os.precision, default_precision);
    EXPECT_EQ(os.justification, default_justification);
    os << 1.23456 << LINE;
  }
  EXPECT_EQ(ReadWholeFile(dir.File("sf")), "      12   3.142        abc\n1.234\t\n");
}

TEST(TextInput, ReadingOperationsOfTheInitFileReaders) {
  TempDir dir;
  WriteWholeFile(dir.File("in"),
                 "#NEXUS\nBegin data;\n dimensions ntax = 4 ;\nMatrix\n"
                 "alpha 12 3.5 x\nlast line");
  itstream is(dir.File("in"));
  // Reading goes on at the start of the line after the match.
  is.GoPastNextLine("Begin data;");
  std::string word;
  is >> word;
  EXPECT_EQ(word, "dimensions");
  // The return value 1 means found. The '=' itself is consumed, so the next read gets the number.
  EXPECT_EQ(is.GoPastNext('='), 1);
  int n = 0;
  is >> n;
  EXPECT_EQ(n, 4);
  is.GoPastNextWord("Matrix");
  // The character is returned but left in the stream, since the next read still gets the whole
  // word alpha.
  EXPECT_EQ(is.SkipSeparators(), 'a');
  double d = 0;
  char c = 0;
  is >> word >> n >> d >> c;
  EXPECT_EQ(word, "alpha");
  EXPECT_EQ(n, 12);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(is.ReadLine(), "");  // rest of the current line
  // One line is still unread, so eof() gives 0 although the current line is used up.
  EXPECT_EQ(is.eof(), 0);
  EXPECT_EQ(is.ReadLine(), "last line");
  EXPECT_EQ(is.ReadLine(), "");
  EXPECT_EQ(is.eof(), 1);
}

TEST(TextInput, SearchesThatFailStopAtTheEnd) {
  TempDir dir;
  WriteWholeFile(dir.File("a"), "one two\nthree\n");
  {
    itstream is(dir.File("a"));
    EXPECT_EQ(is.GoPastNext('#'), 0);
    // The qualified call asks the base class for its end flag, because itstream has an eof() of
    // its own that returns an int and looks for remaining content.
    EXPECT_TRUE(is.std::ifstream::eof());
    EXPECT_EQ(is.GoPastNext('o'), 0);  // already at the end
  }
  {
    itstream is(dir.File("a"));
    // These two searches return nothing the test can check, so a failed one shows only by eof()
    // afterwards.
    is.GoPastNextWord("Two");  // case-sensitive: not found
    EXPECT_EQ(is.eof(), 1);
  }
  {
    itstream is(dir.File("a"));
    is.GoPastNextLine("two");  // whole lines only
    EXPECT_EQ(is.eof(), 1);
  }
  {
    itstream is(dir.File("a"));
    is.GoPastNextWord("two");
    std::string w;
    is >> w;
    EXPECT_EQ(w, "three");
  }
}

TEST(TextInput, EofSeesOnlyBlanksTabsAndNewlinesAsSeparators) {
  TempDir dir;
  WriteWholeFile(dir.File("blank"), " \t\n\n  ");
  WriteWholeFile(dir.File("cr"), " \r\n");
  WriteWholeFile(dir.File("empty"), "");
  EXPECT_EQ(itstream(dir.File("blank")).eof(), 1);
  EXPECT_EQ(itstream(dir.File("empty")).eof(), 1);
  itstream cr(dir.File("cr"));
  // A carriage return counts as content, so a file with nothing but blanks and a CR LF line end is
  // not at its end for eof().
  EXPECT_EQ(cr.eof(), 0);
  EXPECT_EQ(cr.SkipSeparators(), '\r');
}

TEST(TextInput, MissingFileIsReportedAndThrowsZero) {
  TempDir dir;
  testing::internal::CaptureStderr();
  try {
    itstream is(dir.File("nothing"), "txt");
    FAIL();
  } catch (int code) {
    // The input stream throws a plain int, where otstream throws a StreamException, so a handler
    // for one does not catch the other.
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "non existing file : " + dir.File("nothing") + ".txt\n");
}

}  // namespace
