// Binary streams: the primitive layout of the parameter and chain records,
// checked byte by byte against records built by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "QuorvStream.h"
#include "TempDir.h"
#include "mystream.h"

namespace {

// Appends one char per value, so zero bytes stay in the string, where a C string literal would be
// cut at the first one.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// The record every test below writes, byte by byte (little-endian x86-64).
const std::string MixedRecord =
    Bytes({0x01, 0x00, 0x00, 0x00}) +                          // int 1
    Bytes({0xFE, 0xFF, 0xFF, 0xFF}) +                          // int -2
    Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}) +  // double 1.0
    Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0xBF}) +  // double -0.5
    Bytes({0x61, 0x62, 0x00}) +                                // string "ab"
    Bytes({0x00}) +                                            // empty string
    Bytes({0x7A}) +                                            // char 'z'
    Bytes({0x00, 0x00, 0xC0, 0x3F}) +                          // float 1.5
    Bytes({0x05, 0x00, 0x00, 0x00}) +                          // ModelSwitchMode TOPO
    Bytes({0x01, 0x00, 0x00, 0x00}) +                          // Switch Yes
    Bytes({0x09, 0x00, 0x00, 0x00}) +                          // Prior GammaMixture
    Bytes({0x17, 0x00, 0x00, 0x00}) +                          // MoveType beforeRoot
    Bytes({0x0C, 0x00, 0x00, 0x00}) +                          // InitMode UniformBPhyperP
    Bytes({0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}) +  // int array {3, 4}
    Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40});   // double array {2.5}

// Writes the values in the order of MixedRecord, 69 bytes in all. The bytes carry no type or
// length tags, so a reader has to ask for the same types in the same order.
void WriteMixedRecord(ocstream& os) {
  const int ints[] = {3, 4};
  const double doubles[] = {2.5};
  // Both string forms end in a single zero byte with no length in front: "ab" takes three bytes
  // and the empty literal one.
  os << 1 << -2 << 1.0 << -0.5 << std::string("ab") << "" << 'z' << 1.5f;
  os << TAB << LINE << FLUSH;  // write nothing
  os << TOPO << Yes << GammaMixture << beforeRoot << UniformBPhyperP;
  // No element count is stored, so {3, 4} is just eight bytes and the reader must already know the
  // size.
  os.putarray(ints, 2).putarray(doubles, 1);
}

// Compares three ways of ending a stream. close() and the CLOSE manipulator both add the 0xFF
// marker; the destructor writes out the pending data but no marker, so a missing marker shows that
// the stream was never closed explicitly.
TEST(BinaryOutput, MixedRecordHasExactBytesAndMarkerOnlyOnExplicitClose) {
  TempDir dir;
  {
    // The second argument is an extension joined with a dot, hence "closed.chain" below. Each
    // stream sits in its own scope so that its file is complete before it is read.
    ocstream os(dir.File("closed"), "chain");
    WriteMixedRecord(os);
    os.close();
  }
  {
    ocstream os(dir.File("manip"));
    WriteMixedRecord(os);
    os << CLOSE;
  }
  {
    ocstream os(dir.File("destroyed"));
    WriteMixedRecord(os);
  }
  EXPECT_EQ(ReadWholeFile(dir.File("closed.chain")), MixedRecord + Bytes({0xFF}));
  EXPECT_EQ(ReadWholeFile(dir.File("manip")), MixedRecord + Bytes({0xFF}));
  EXPECT_EQ(ReadWholeFile(dir.File("destroyed")), MixedRecord);
}

TEST(BinaryOutput, AppendAddsRecordsEachWithItsMarker) {
  TempDir dir;
  for (int k = 0; k < 2; k++) {
    // The second pass must keep the first record and its marker: 0 and 0xFF, then 1 and 0xFF, ten
    // bytes together.
    ocstream os(dir.File("c"), k == 0 ? OVERWRITE : APPEND);
    os << k;
    os.close();
  }
  EXPECT_EQ(ReadWholeFile(dir.File("c")),
            Bytes({0x00, 0x00, 0x00, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF}));
}

TEST(BinaryOutput, FailedWritesShowInTheStreamState) {
  TempDir dir;
  {
    ocstream os(dir.File("ok"));
    os << 1;
    os.close();
    EXPECT_FALSE(os.fail());
  }
  {
    // The parent directories do not exist, so the file cannot be created; the error has to surface
    // through fail() after the writes.
    ocstream os(dir.File("no/such/dir"));  // not checked on opening
    os << 1 << std::string("x");
    os.close();
    EXPECT_TRUE(os.fail());
  }
  {
    ocstream os("/dev/full");  // every flush fails
    // Writes to this Linux device fail for lack of space. The loop produces 40000 bytes, and the
    // failure must still be visible after close().
    for (int k = 0; k < 10000; k++) os << k;
    os.close();
    EXPECT_TRUE(os.fail());
  }
}

TEST(BinaryInput, ReadsTheHandBuiltRecordBack) {
  TempDir dir;
  WriteWholeFile(dir.File("r.param"), MixedRecord + Bytes({0xFF}));
  icstream is(dir.File("r"), "param");
  // Each start value differs from the one expected, so an extraction that leaves its variable
  // untouched is caught.
  int i1 = 0, i2 = 0;
  double d1 = 0, d2 = 0;
  std::string s1 = "junk", s2 = "junk";
  char c = 0;
  float f = 0;
  ModelSwitchMode msm = None;
  Switch sw = No;
  Prior prior = Flat;
  MoveType move = Global;
  InitMode init = Random;
  int ints[2] = {0, 0};
  double doubles[1] = {0};
  is >> i1 >> i2 >> d1 >> d2 >> s1 >> s2 >> c >> f >> FLUSH >> TAB;
  is >> msm >> sw >> prior >> move >> init;
  is.getarray(ints, 2).getarray(doubles, 1);
  EXPECT_EQ(i1, 1);
  EXPECT_EQ(i2, -2);
  EXPECT_EQ(d1, 1.0);
  EXPECT_EQ(d2, -0.5);
  EXPECT_EQ(s1, "ab");
  EXPECT_EQ(s2, "");
  EXPECT_EQ(c, 'z');
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(msm, TOPO);
  EXPECT_EQ(sw, Yes);
  EXPECT_EQ(prior, GammaMixture);
  EXPECT_EQ(move, beforeRoot);
  EXPECT_EQ(init, UniformBPhyperP);
  EXPECT_EQ(ints[0], 3);
  EXPECT_EQ(ints[1], 4);
  EXPECT_EQ(doubles[0], 2.5);
  // The marker is not swallowed by the stream: it comes out as an ordinary char. The cast is
  // needed because a signed char holding 0xFF compares as -1.
  char marker = 0;
  is >> marker;
  EXPECT_EQ(static_cast<unsigned char>(marker), 0xFF);
}

TEST(BinaryInput, BytesPastTheEndReadAs0xFF) {
  TempDir dir;
  WriteWholeFile(dir.File("short"), Bytes({0x01, 0x02}));
  icstream is(dir.File("short"));
  int value = 0;
  is >> value;
  // Looks at the bytes one by one: the two present stay in the low positions and the two missing
  // are filled, giving 0xFFFF0201 on a little-endian machine.
  unsigned char raw[4];
  std::memcpy(raw, &value, 4);
  EXPECT_EQ(raw[0], 0x01);
  EXPECT_EQ(raw[1], 0x02);
  EXPECT_EQ(raw[2], 0xFF);
  EXPECT_EQ(raw[3], 0xFF);
  // With every bit set, an int is -1 and a float or double is a NaN, so each type shows the end of
  // input in its own way.
  int after = 0;
  double nan = 0;
  float f = 0;
  char c = 0;
  int array[3] = {0, 0, 0};
  is >> after >> nan >> f >> c;
  is.getarray(array, 3);
  EXPECT_EQ(after, -1);
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_TRUE(std::isnan(f));
  EXPECT_EQ(static_cast<unsigned char>(c), 0xFF);
  EXPECT_EQ(array[0], -1);
  EXPECT_EQ(array[2], -1);
}

TEST(BinaryInput, StringStopsAtTheEndOfInput) {
  TempDir dir;
  // There is no terminating zero here, so only the end of the file can stop the first read. The
  // second read must clear the old text instead of keeping "abc".
  WriteWholeFile(dir.File("s"), "abc");
  icstream is(dir.File("s"));
  std::string s = "previous";
  is >> s;
  EXPECT_EQ(s, "abc");
  is >> s;
  EXPECT_EQ(s, "");
}

TEST(BinaryInput, MissingFileReadsAsEndOfInput) {
  TempDir dir;
  // Opening reports nothing; the absent file behaves like an empty one, so an int gives -1 and a
  // string comes back empty.
  icstream is(dir.File("absent"));
  int value = 0;
  std::string s = "x";
  is >> value >> s;
  EXPECT_EQ(value, -1);
  EXPECT_EQ(s, "");
}

TEST(BinaryInput, EnumerationsOutsideTheirRangeAreKept) {
  TempDir dir;
  {
    ocstream os(dir.File("e"));
    // Plain ints serve because enumerations are stored as four-byte integers. 77 lies beyond the
    // move kinds and -3 below them, yet both must come back unclamped.
    os << 77 << -3;
  }
  icstream is(dir.File("e"));
  MoveType move = Global;
  Switch sw = No;
  is >> move >> sw;
  EXPECT_EQ(static_cast<int>(move), 77);
  EXPECT_EQ(static_cast<int>(sw), -3);
}

}  // namespace
