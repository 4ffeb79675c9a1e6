// The compiled-in constant tables against the published data files (read here
// by an independent parser) and their check values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Constants.h"

namespace {

// All numbers of a data file, comment lines (#) skipped; a leading name and
// count are skipped when asked (the sampler tables).
std::vector<std::vector<double>> ReadRows(const std::string& file, int skipWords = 0) {
  // The file name is appended directly, so the macro has to end with a path separator.
  std::ifstream in(std::string(QUORV_PUBLISHED_TABLES) + file);
  EXPECT_TRUE(in.is_open()) << file;
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Only a # in the first column marks a comment; after leading blanks it would be parsed as a
    // word, and strtod turns a non-number into 0.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    std::vector<double> row;
    // Skips words on each line, not once per file, since every sampler row has its own name and
    // count.
    for (int k = 0; k < skipWords; k++) words >> word;
    while (words >> word) row.push_back(std::strtod(word.c_str(), nullptr));
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Joins the rows in file order, so how a table is broken into lines does not matter, only the
// sequence of its numbers.
std::vector<double> Flatten(const std::vector<std::vector<double>>& rows) {
  std::vector<double> all;
  for (const auto& r : rows) all.insert(all.end(), r.begin(), r.end());
  return all;
}

void ExpectSameTable(const double* table, const std::vector<double>& published, size_t size,
                     const char* name) {
  // Guards the loop against reading past the end of published. A failed ASSERT leaves only this
  // helper, so the calling test goes on to its next table.
  ASSERT_EQ(published.size(), size) << name;
  for (size_t k = 0; k < size; k++) EXPECT_EQ(table[k], published[k]) << name << " entry " << k;
}

TEST(Constants, TablesEqualThePublishedFiles) {
  // 190 is the number of unordered pairs of 20 states, 20 * 19 / 2.
  ExpectSameTable(JTT_RR, Flatten(ReadRows("exchangeabilities_JTT.txt")), 190, "JTT_RR");
  ExpectSameTable(WAG_RR, Flatten(ReadRows("exchangeabilities_WAG.txt")), 190, "WAG_RR");
  ExpectSameTable(mtREV_RR, Flatten(ReadRows("exchangeabilities_mtREV24.txt")), 190, "mtREV_RR");
  ExpectSameTable(JTT_Stat, Flatten(ReadRows("frequencies_JTT.txt")), 20, "JTT_Stat");
  ExpectSameTable(WAG_Stat, Flatten(ReadRows("frequencies_WAG.txt")), 20, "WAG_Stat");
  // Passing the address of the first element treats the two-dimensional array as one run: 20 rows
  // of 20 make 400, and 60 rows make 1200.
  ExpectSameTable(&profileC20[0][0], Flatten(ReadRows("profiles_C20.txt")), 400, "C20");
  ExpectSameTable(&profileC60[0][0], Flatten(ReadRows("profiles_C60.txt")), 1200, "C60");
  auto sampler = ReadRows("normal_sampler_tables.txt", 2);
  // Must stop the test here if it fails, because the rows are indexed 0 to 4 below.
  ASSERT_EQ(sampler.size(), 5u);
  ExpectSameTable(AhrensDieterNormalA, sampler[0], 32, "a");
  ExpectSameTable(AhrensDieterNormalD, sampler[1], 31, "d");
  ExpectSameTable(AhrensDieterNormalT, sampler[2], 31, "t");
  ExpectSameTable(AhrensDieterNormalH, sampler[3], 31, "h");
  ExpectSameTable(AhrensDieterExpoQ, sampler[4], 8, "q");
  EXPECT_DOUBLE_EQ(AhrensDieterExpoQ[0], 0.6931472);
  EXPECT_EQ(AhrensDieterExpoQ[7], 1.0);
}

TEST(Constants, CheckValues) {
  // Positions of these letters in the alphabetical amino-acid order that AminoAcids is checked for
  // further down.
  const int D = 2, E = 3, K = 8, R = 14, W = 18, Y = 19;
  // Pairs with i < j are counted row by row. Row 0 holds 19 pairs and row 1 holds 18, so (2, 3)
  // lands at 19 + 18 = 37; swapping the arguments gives the same index. The last pair, (18, 19),
  // is 189.
  EXPECT_EQ(RelativeRateIndex(D, E, 20), 37);
  EXPECT_EQ(RelativeRateIndex(E, D, 20), 37);
  EXPECT_EQ(RelativeRateIndex(R, K, 20), 129);
  EXPECT_EQ(RelativeRateIndex(W, Y, 20), 189);
  EXPECT_EQ(RelativeRateIndex(0, 1, 4), 0);
  EXPECT_EQ(RelativeRateIndex(2, 3, 4), 5);

  // Entries 0 to 7 of each table, which under this indexing pair state 0 with states 1 to 8.
  const double jtt[] = {56, 81, 105, 15, 179, 27, 36, 35};
  const double wag[] = {1.02704, 0.738998, 1.58285, 0.210494, 1.41672, 0.316954, 0.193335, 0.906265};
  const double mt[] = {59.93, 17.67, 9.77, 6.37, 120.71, 13.9, 96.49, 8.36};
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(JTT_RR[k], jtt[k]);
    EXPECT_EQ(WAG_RR[k], wag[k]);
    EXPECT_EQ(mtREV_RR[k], mt[k]);
  }
  // Entry 37 is the D-E pair computed above, so these lines tie the table order to
  // RelativeRateIndex.
  EXPECT_EQ(JTT_RR[37], 767);
  EXPECT_EQ(WAG_RR[37], 6.17416);
  EXPECT_EQ(mtREV_RR[37], 583.55);

  // Samples the first and last row of each profile table, so a shifted or transposed table would
  // show up.
  EXPECT_EQ(profileC20[0][0], 0.0862412505);
  EXPECT_EQ(profileC20[0][1], 0.0130504558);
  EXPECT_EQ(profileC20[0][2], 0.0329908619);
  EXPECT_EQ(profileC20[19][0], 0.057873557);
  EXPECT_EQ(profileC20[19][1], 0.0011130839);
  EXPECT_EQ(profileC20[19][2], 0.2946738942);
  EXPECT_EQ(profileC60[0][0], 0.1534363248);
  EXPECT_EQ(profileC60[0][1], 0.0047306596);
  EXPECT_EQ(profileC60[0][2], 0.0546757288);
  EXPECT_EQ(profileC60[59][0], 0.0146570745);
  EXPECT_EQ(profileC60[59][1], 0.0024317913);
  EXPECT_EQ(profileC60[59][2], 0.0005210575);

  EXPECT_EQ(JTT_Stat[0], 0.076748);
  EXPECT_EQ(JTT_Stat[19], 0.032102);
  EXPECT_EQ(WAG_Stat[0], 0.0866279);
  EXPECT_EQ(WAG_Stat[19], 0.0352742);
}

TEST(Constants, ProfilesAreProbabilityVectors) {
  // Takes a pointer to rows of 20, which lets one check serve both tables despite their different
  // row counts.
  auto check = [](const double (*rows)[20], int n, const char* name) {
    for (int r = 0; r < n; r++) {
      double sum = 0;
      for (int k = 0; k < 20; k++) {
        EXPECT_GT(rows[r][k], 0.0) << name << " row " << r;
        sum += rows[r][k];
      }
      EXPECT_NEAR(sum, 1.0, 1e-9) << name << " row " << r;
    }
  };
  check(profileC20, 20, "C20");
  check(profileC60, 60, "C60");
  double jtt = 0, wag = 0;
  for (int k = 0; k < 20; k++) {
    jtt += JTT_Stat[k];
    wag += WAG_Stat[k];
  }
  // The frequencies do not add up to exactly 1. The tight tolerance pins the sums as they are, so
  // a renormalised table would fail here.
  EXPECT_NEAR(jtt, 1.000001, 1e-12);
  EXPECT_NEAR(wag, 0.9999999, 1e-12);
}

TEST(Constants, AlphabetsAndLetterStrings) {
  // The explicit length avoids relying on a terminating zero; 21 covers the 20 letters and the
  // gap.
  EXPECT_EQ(std::string(AminoAcids, 21), "ACDEFGHIKLMNPQRSTVWY-");
  EXPECT_EQ(std::string(aminoacids, 21), "acdefghiklmnpqrstvwy-");
  EXPECT_EQ(std::string(DNAletters, 4), "ACGT");
  EXPECT_EQ(std::string(dnaletters, 4), "acgt");
  EXPECT_EQ(std::string(RNAletters, 4), "ACGU");
  EXPECT_EQ(std::string(rnaletters, 4), "acgu");
  for (int k = 0; k < 21; k++) {
    // The string tables must follow the letter arrays entry by entry, so one state index works in
    // both.
    EXPECT_EQ(nAminoAcids[k], std::string(1, AminoAcids[k]));
    EXPECT_EQ(naminoacids[k], std::string(1, aminoacids[k]));
  }
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(nDNAletters[k], std::string(1, DNAletters[k]));
    EXPECT_EQ(ndnaletters[k], std::string(1, dnaletters[k]));
    EXPECT_EQ(nRNAletters[k], std::string(1, RNAletters[k]));
    EXPECT_EQ(nrnaletters[k], std::string(1, rnaletters[k]));
  }
  // Index 4, just after the four nucleotides, is the gap.
  EXPECT_EQ(nDNAletters[4], "-");
  EXPECT_EQ(nrnaletters[4], "-");
}

TEST(Constants, MonitoredStatisticNamesPadToTwentyTwo) {
  const char* names[] = {"logsamp",        "prior",           "length",
                         "numberBP",       "entropyStatBP",   "entropyRootBP",
                         "numberMode",     "entropyStatMode", "entropyModeDistrib",
                         "HPentropyCenterStatBP", "HPstatBPconcentration", "HPmeanNbBP",
                         "HPmodeAlpha",    "HPmodeCenter",    "HPmeanLength",
                         "gamma",          "rateent"};
  // Each count is 22 minus the length of the name: "logsamp" has 7 letters and needs 15 blanks,
  // "HPentropyCenterStatBP" has 21 and needs 1.
  const size_t blanks[] = {15, 17, 16, 14, 9, 9, 12, 7, 4, 1, 1, 12, 11, 10, 10, 17, 15};
  // The loop is bounded by the library's constant but indexes local arrays of 17 entries, so a
  // larger constant must end the test first.
  ASSERT_EQ(nbMonitoredParamater, 17);
  for (int k = 0; k < nbMonitoredParamater; k++) {
    EXPECT_EQ(CONSTdefaultParameterName[k], names[k]);
    EXPECT_EQ(CONSTdefaultParameterSpace[k], std::string(blanks[k], ' ')) << names[k];
    EXPECT_EQ((CONSTdefaultParameterName[k] + CONSTdefaultParameterSpace[k]).size(), 22u);
  }
  EXPECT_EQ(defaultCI, 95);
}

TEST(Constants, DefaultsAndLimits) {
  EXPECT_EQ(DefaultInitTree, Random);
  EXPECT_EQ(DefaultInitRate, Uniform);
  EXPECT_EQ(DefaultInitRefRR, JTT);
  EXPECT_EQ(DefaultInitModeRR, Poisson);
  EXPECT_EQ(DefaultLengthPrior, Exponential);
  EXPECT_EQ(DefaultRatePrior, Dirichlet);
  EXPECT_EQ(DefaultModelSwitchMode, None);
  EXPECT_EQ(DefaultNormalise, Yes);
  EXPECT_EQ(DefaultSavePartialLogLikelihoods, No);
  // A subnormal, which the build must not flush to zero.
  EXPECT_GT(DefaultTooSmall, 0.0);
  EXPECT_EQ(std::fpclassify(DefaultTooSmall), FP_SUBNORMAL);
  // volatile keeps the compiler from folding the product, so the multiplication runs under the
  // floating-point mode actually in force. If subnormals were flushed, the result would be 0.
  volatile double tiny = DefaultTooSmall;
  EXPECT_GT(tiny * 0.5, 0.0);
  EXPECT_EQ(DefaultInfProb, 1e6);
  EXPECT_EQ(MaxMoveTypeNumber, 100);
  EXPECT_EQ(ConstMoveTypeNumber, 34);
  EXPECT_EQ(NtaxaMax, 1000);
  EXPECT_EQ(MAXSUB, 99);
  EXPECT_EQ(unknown, -1);
  EXPECT_EQ(EndOfObject, "##END## ");
  EXPECT_EQ(extension[2], "meanrate");
  // An unset variable counts as empty, which leaves "/aux/header.tex"; the null test is needed
  // because a std::string cannot be built from a null pointer.
  const char* root = std::getenv("QUORVANE");
  EXPECT_EQ(header, std::string(root ? root : "") + "/aux/header.tex");
}

}  // namespace
