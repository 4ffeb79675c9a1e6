// Diagnostic timing and breakpoint-counter files: their names, when they are
// created, truncated and appended to, and the lines the writers put in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "MCParameters.h"
#include "TempDir.h"

namespace {

const std::vector<std::string> kChrono = {"c.ChronoPruning", "c.BPcreateChrono", "c.BPdeleteChrono",
                                          "c.BPAbscisseMoveChrono", "c.BPstationaryMoveChrono"};
const std::vector<std::string> kCounters = {"c.nbAcceptedCreateBP", "c.nbRefusedCreateBP",
                                            "c.nbAcceptedDeleteBP", "c.nbRefusedDeleteBP",
                                            "c.ratioCreateDeleteBP", "c.ratioTryCreateTryDeleteBP"};

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(ParamsDiagnostics, InitKeywordsCreateTheirFilesOnly) {
  TempDir dir;
  dir.Write("init_plain", "SaveEvery 10\n");
  {
    MCParameters p(dir.Path() + "c");
    p.SetPath(dir.Path());
    p.InitFromFile("init_plain");
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"init_plain"});

  dir.Write("init_diag", "chronoPruning checkBPcd\n");
  {
    MCParameters p(dir.Path() + "c");
    p.SetPath(dir.Path());
    p.InitFromFile("init_diag");
    EXPECT_EQ(p.doChrono, 1);
    EXPECT_EQ(p.doCheckBPcd, 1);
  }
  std::vector<std::string> expected = kChrono;
  expected.insert(expected.end(), kCounters.begin(), kCounters.end());
  expected.push_back("init_diag");
  expected.push_back("init_plain");
  EXPECT_EQ(Sorted(dir.List()), Sorted(expected));
}

TEST(ParamsDiagnostics, CounterLinesAndRatiosInDouble) {
  TempDir dir;
  MCParameters p(dir.Path() + "c");
  p.doCheckBPcd = 1;
  p.openCheckBPcreateDeleteFiles();
  p.writeCheckBPcreateDeleteLines();  // nothing proposed yet: both ratios 1000
  // Counts whose products overflow an int.
  p.nbAcceptedCreateBP = 100000;
  p.nbRefusedCreateBP = 200000;
  p.nbAcceptedDeleteBP = 50000;
  p.nbRefusedDeleteBP = 300000;
  p.writeCheckBPcreateDeleteLines();
  p.closeCheckBPcreateDeleteFiles();
  EXPECT_EQ(dir.Read("c.nbAcceptedCreateBP"), "0\n100000\n");
  EXPECT_EQ(dir.Read("c.nbRefusedCreateBP"), "0\n200000\n");
  EXPECT_EQ(dir.Read("c.nbAcceptedDeleteBP"), "0\n50000\n");
  EXPECT_EQ(dir.Read("c.nbRefusedDeleteBP"), "0\n300000\n");
  EXPECT_EQ(dir.Read("c.ratioCreateDeleteBP"), "1000\n3\n");         // (1e5 * 3e5) / (2e5 * 5e4)
  EXPECT_EQ(dir.Read("c.ratioTryCreateTryDeleteBP"), "1000\n0.857143\n");  // 3e5 / 3.5e5
}

TEST(ParamsDiagnostics, RatioIs1000WhileNoDeletionAccepted) {
  TempDir dir;
  MCParameters p(dir.Path() + "c");
  p.doCheckBPcd = 1;
  p.openCheckBPcreateDeleteFiles();
  p.nbAcceptedCreateBP = 4;
  p.nbRefusedCreateBP = 2;
  p.nbRefusedDeleteBP = 1;
  p.writeCheckBPcreateDeleteLines();
  p.closeCheckBPcreateDeleteFiles();
  EXPECT_EQ(dir.Read("c.ratioCreateDeleteBP"), "1000\n");
  EXPECT_EQ(dir.Read("c.ratioTryCreateTryDeleteBP"), "6\n");
}

TEST(ParamsDiagnostics, ReopenAppendsAndOpenTruncates) {
  TempDir dir;
  MCParameters p(dir.Path() + "c");
  p.doCheckBPcd = 1;
  p.openCheckBPcreateDeleteFiles();
  p.nbAcceptedCreateBP = 1;
  p.writeCheckBPcreateDeleteLines();
  p.reopenCheckBPcreateDeleteFiles();
  p.nbAcceptedCreateBP = 2;
  p.writeCheckBPcreateDeleteLines();
  p.closeCheckBPcreateDeleteFiles();
  EXPECT_EQ(dir.Read("c.nbAcceptedCreateBP"), "1\n2\n");

  // Opening a set that is still open closes it first: its pending lines can
  // never land in the fresh file later.
  p.openCheckBPcreateDeleteFiles();
  p.nbAcceptedCreateBP = 3;
  p.writeCheckBPcreateDeleteLines();
  p.openCheckBPcreateDeleteFiles();
  p.nbAcceptedCreateBP = 4;
  p.writeCheckBPcreateDeleteLines();
  p.closeCheckBPcreateDeleteFiles();
  EXPECT_EQ(dir.Read("c.nbAcceptedCreateBP"), "4\n");
}

TEST(ParamsDiagnostics, TimingLine) {
  TempDir dir;
  MCParameters p(dir.Path() + "c");
  p.doChrono = 1;
  p.openChronoFiles();
  p.pruningChrono.Reset();
  p.pruningChrono.Start();
  p.writeChronoLine(p.os_pruningChrono.get(), p.pruningChrono);
  p.reopenChronoFiles();
  p.pruningChrono.Start();
  p.writeChronoLine(p.os_pruningChrono.get(), p.pruningChrono);
  p.closeChronoFiles();
  // Each line: count, whole seconds so far, seconds per count (the seconds
  // depend on the clock's ticks, so only their relation is checked).
  std::istringstream lines(dir.Read("c.ChronoPruning"));
  for (int expectedCount = 1; expectedCount <= 2; expectedCount++) {
    int count = 0;
    double total = -1, perCount = -1;
    lines >> count >> total >> perCount;
    EXPECT_EQ(count, expectedCount);
    EXPECT_GE(total, 0);
    EXPECT_NEAR(perCount, total / count, 1e-5);
  }
  std::string rest;
  EXPECT_FALSE(lines >> rest);
}

TEST(ParamsDiagnostics, UnopenedFilesAreNeverTouched) {
  TempDir dir;
  {
    // A chain read back with both flags set, by a program that opens nothing.
    MCParameters p(dir.Path() + "c");
    p.doChrono = 1;
    p.doCheckBPcd = 1;
    p.writeCheckBPcreateDeleteLines();
    p.writeChronoLine(p.os_BPcreateChrono.get(), p.BPcreateChrono);
    p.reopenChronoFiles();  // the driver's reopen does create them, for appending
    p.closeChronoFiles();
  }
  EXPECT_EQ(Sorted(dir.List()), Sorted(kChrono));
  {
    MCParameters p(dir.Path() + "c");
    p.doCheckBPcd = 1;
    p.openCheckBPcreateDeleteFiles();
    p.ChainName = "noChainName";  // writers stay silent without a chain name
    p.writeCheckBPcreateDeleteLines();
  }
  EXPECT_EQ(dir.Read("c.nbAcceptedCreateBP"), "");
}
