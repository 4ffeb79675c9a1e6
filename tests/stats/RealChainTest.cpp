// Chains run by the suite's own creator and runner: a chain agrees with
// itself, a run on another alignment does not, two runs of one model are
// compared column by column.
//
// Two runs of one model do not pass every verdict at the lengths a test can
// afford: the tree length and the breakpoint structure mix over thousands of
// cycles, and the lag-window effective size (weights down to 0 at n/2 lags on
// mean-centred autocovariances, whose full sum is 0) overestimates the
// effective size of a slowly mixing column, so its standard error is too small.
// Agreement of two samplers of one distribution is checked on the written
// chains of ComparisonProgramTest, whose samples are independent.

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "RealChains.h"
#include "Scratch.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::vector<std::pair<std::string, std::string>> Verdicts(const std::string& table) {
  std::vector<std::pair<std::string, std::string>> v;
  std::istringstream is(table);
  std::string line;
  std::getline(is, line);
  while (std::getline(is, line)) {
    const std::size_t tab = line.find('\t');
    v.push_back({line.substr(0, tab), line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1)});
  }
  return v;
}

RealChainSpec Spec(const std::string& name, int firstSite, int seed) {
  RealChainSpec s;
  s.name = name;
  s.firstSite = firstSite;
  s.sites = 120;
  s.samples = kSanitized ? 40 : 300;
  s.scheduleDivisor = 20;
  s.seed = seed;
  return s;
}

TEST(StatsRealChains, AChainAgreesWithItselfAndNotWithARunOnAnotherAlignment) {
  ScratchDir dir;
  const std::vector<RealChainSpec> specs = {Spec("runa", 0, 11), Spec("runb", 0, 12), Spec("other", 200, 13)};
  for (const RealChainSpec& s : specs) CreateRealChain(dir, s);
  std::vector<std::future<Outcome>> runs;
  for (const RealChainSpec& s : specs)
    runs.push_back(std::async(std::launch::async, [&dir, s] { return RunRealChain(dir, s); }));
  for (std::future<Outcome>& r : runs) {
    const Outcome o = r.get();
    ASSERT_EQ(o.status, 0) << o.out << o.err;
  }
  const std::string burnin = std::to_string(specs[0].samples / 6);

  // A chain against itself.
  Outcome o = RunProgram("corvick", {"-f", "runa", "-g", "runa", "-b", burnin, "-u", "-x"}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  for (const auto& v : Verdicts(dir.Read("COMP_runa_runa.convergence3SE"))) EXPECT_EQ(v.first, "Yes") << v.second;

  // Two runs of one model on one alignment, different seeds: the columns that
  // the bp model keeps fixed agree exactly.
  o = RunProgram("corvick", {"-f", "runa", "-g", "runb", "-b", burnin}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  const auto same = Verdicts(dir.Read("COMP_runa_runb.convergence3SE"));
  ASSERT_EQ(same.size(), 17u);
  for (int fixed : {6, 7, 8, 12, 13}) EXPECT_EQ(same[fixed].first, "Yes") << same[fixed].second;

  // Another alignment (other sites of the same taxa): the likelihood tells them apart.
  o = RunProgram("corvick", {"-f", "runa", "-g", "other", "-b", burnin}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  const auto other = Verdicts(dir.Read("COMP_runa_other.convergence3SE"));
  ASSERT_EQ(other.size(), 17u);
  EXPECT_EQ(other[0].second, "logsamp");
  EXPECT_EQ(other[0].first, "No");

  // The one-chain summary of each run.
  for (const RealChainSpec& s : specs) {
    o = RunProgram("belvance", {"-f", s.name, "-b", burnin}, dir.Path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(dir.Exists("COV_" + s.name + ".general"));
  }
}

}  // namespace
