// Chains asking for substitution mapping sample prior x likelihood^Beta, with
// the model-switch weights, as chains without it do: a history's density is
// the untempered likelihood of one model, so a tempered or blended chain must
// not score its mapped moves by it.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "BpMoveFixture.h"
#include "LauncherChain.h"
#include "MoveFixture.h"
#include "OnePosterior.h"
#include "SamplerStatistics.h"

// The launcher's parts name the directory of the programs they start; nothing
// is started here.
const char* const kProgramDirectory = "/nonexistent-program-directory/";

namespace {

using movefixture::Line;
using samplerstats::Agrees;
using samplerstats::BatchMeans;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPriorBurnIn = 20;
constexpr int kPriorPasses = 50;
constexpr int kPosteriorPasses = 1000;
constexpr int kSwitchPasses = 400;
#else
constexpr int kPriorBurnIn = 800;
constexpr int kPriorPasses = 3000;
constexpr int kPosteriorPasses = 12000;
constexpr int kSwitchPasses = 3000;
#endif

// The shortened init text with the length moves' entries of the full one: the
// prior of the lengths (and of their mean) is wide, and the shortened schedule
// alone walks across it too slowly for a short run.
std::string KeepLengthMoves(const std::string& shortened, const std::string& full) {
  const std::regex lengthEntry(R"(MoveType\s+(OneBranchLength|AllBranchLength|MeanLength)\s[^\n]*\n)");
  std::vector<std::string> fullLines;
  for (std::sregex_iterator it(full.begin(), full.end(), lengthEntry), end; it != end; ++it) fullLines.push_back(it->str());
  std::string out;
  std::size_t k = 0;
  std::sregex_iterator it(shortened.begin(), shortened.end(), lengthEntry), end;
  std::size_t from = 0;
  for (; it != end; ++it, ++k) {
    out += shortened.substr(from, it->position() - from) + fullLines.at(k);
    from = it->position() + it->length();
  }
  return out + shortened.substr(from);
}

// The launcher's init file for `model` (mapping on, as it writes it), its
// repeat counts divided by 20, with `edit` applied, read at power 0 on a
// four-taxon alignment of 40 sites (enough data for a history's density to
// pull mapped moves away from the prior).
std::unique_ptr<bpfixture::Chain> PriorOnlyLauncherChain(const std::string& model,
                                                         const std::function<void(std::string&)>& edit) {
  auto chain = std::make_unique<bpfixture::Chain>();
  const std::string data = chain->dir.Write("data.nex", movefixture::Nexus(movefixture::SmallDna(4, 40)));
  std::string init = KeepLengthMoves(bpfixture::LauncherInit(model, data, 0, "", 20),
                                     bpfixture::LauncherInit(model, data, 0, "", 1));
  EXPECT_NE(init.find("\nMappSamp\n"), std::string::npos) << "the launcher no longer asks for mapping";
  if (edit) edit(init);
  chain->dir.Write("init", init);
  class Random seeder(5);
  chain->param = std::make_unique<MCParameters>("noChainName");
  chain->param->SetPath(chain->dir.path + "/");
  chain->param->InitFromFile("init");
  chain->param->Beta = 0;
  chain->param->Reset();
  chain->param->Beta = 0;
  chain->param->Update();
  return chain;
}

// Prior moments shared by both launcher models (the compositions checked
// against their centres): the breakpoint count is
// geometric with parameter 1/2 (Poisson around a mean drawn from Exp(1)); the
// mean length is Exp(1) and each length over it Exp(1), whatever the
// breakpoints (summed over their branches, their placement density is 1); the
// gamma shape is Exp(1).
std::vector<std::string> SharedNames() {
  return {"breakpoints", "no breakpoint", "mean length", "length / mean", "log mean length", "gamma shape"};
}

std::vector<double> SharedValues(Quorvane& q) {
  double ratio = 0;
  for (int i = 0; i < q.Nnode; i++) {
    if (&q.tree[i] != q.root) ratio += q.tree[i].branchLength / q.MeanLength;
  }
  return {static_cast<double>(q.nbBP), q.nbBP == 0 ? 1.0 : 0.0, q.MeanLength, ratio / (q.Nnode - 1),
          std::log(q.MeanLength), q.gamma};
}

const std::vector<double> kSharedExact = {1, 0.5, 1, 1, -0.5772156649015329, 1};

// An entry of the compositions of the breakpoints, averaged over them (their
// prior, and that of the composition above the root, is a Dirichlet around the
// centre statBPhyperParam, which moves slowly under the launcher's tuning: the
// test follows the entries' distance to it).
double MeanBreakpointEntry(Quorvane& q, int i) {
  double sum = 0;
  for (int k = 0; k <= q.nbBP; k++) sum += q.allBP[k]->stationary[i];
  return sum / (q.nbBP + 1);
}

void ExpectPrior(const samplerstats::Series& s, const std::vector<double>& exact) {
#if defined(__SANITIZE_ADDRESS__)
  // a sanitizer build runs too few passes for these moments: its run checks
  // the memory of the walk only
  (void)s;
  (void)exact;
#else
  for (std::size_t k = 0; k < exact.size(); k++) {
    EXPECT_EQ(Agrees(BatchMeans(s.values[k]), exact[k]), "") << s.names[k];
  }
#endif
}

TEST(TemperedMapping, LauncherBpChainAtPowerZeroSamplesThePrior) {
  auto chain = PriorOnlyLauncherChain("bp", {});
  Quorvane& q = chain->next();
  ASSERT_EQ(chain->p().doMappSamp, Yes);
  std::vector<std::string> names = SharedNames();
  names.insert(names.end(), {"breakpoint composition [0] - centre [0]", "breakpoint composition [3] - centre [3]",
                             "before root [1] - centre [1]"});
  auto s = samplerstats::Run(chain->p(), kPriorBurnIn, kPriorPasses, names, [&] {
    std::vector<double> row = SharedValues(q);
    const std::vector<double>& centre = q.statBPhyperParam;
    row.insert(row.end(), {MeanBreakpointEntry(q, 0) - centre[0], MeanBreakpointEntry(q, 3) - centre[3],
                           q.BPbeforeRoot[1] - centre[1]});
    return row;
  });
  std::vector<double> exact = kSharedExact;
  exact.insert(exact.end(), {0, 0, 0});
  ExpectPrior(s, exact);
}

TEST(TemperedMapping, LauncherCatBpChainAtPowerZeroSamplesThePrior) {
  // the launcher's flat hyperprior on the mean breakpoint number is improper
  auto chain = PriorOnlyLauncherChain("catbp", [](std::string& init) {
    const std::string flat = "HPnbBPprior     Flat";
    ASSERT_NE(init.find(flat), std::string::npos);
    init.replace(init.find(flat), flat.size(), "HPnbBPprior     Exponential");
  });
  Quorvane& q = chain->next();
  std::vector<std::string> names = SharedNames();
  // a site's profile is Dirichlet around the modes' centre, wherever that is
  names.insert(names.end(), {"site profile [0] - centre [0]", "site profile [2] - centre [2]"});
  auto s = samplerstats::Run(chain->p(), kPriorBurnIn, kPriorPasses, names, [&] {
    std::vector<double> row = SharedValues(q);
    double a = 0, c = 0;
    for (int site = 0; site < q.Nsite; site++) {
      a += q.Stationary[q.Mode[site]][0] - q.ModeStatCenter[0];
      c += q.Stationary[q.Mode[site]][2] - q.ModeStatCenter[2];
    }
    row.insert(row.end(), {a / q.Nsite, c / q.Nsite});
    return row;
  });
  std::vector<double> exact = kSharedExact;
  exact.insert(exact.end(), {0, 0});
  ExpectPrior(s, exact);
}

// The bp chain at power 0 with the launcher's mapping switch walks exactly as
// the same chain without it: no history is drawn, and every mapped move type
// runs its likelihood form.
TEST(TemperedMapping, LauncherBpChainAtPowerZeroIgnoresTheMappingSwitch) {
  auto mapped = PriorOnlyLauncherChain("bp", {});
  auto unmapped = PriorOnlyLauncherChain("bp", [](std::string& init) {
    init.replace(init.find("\nMappSamp\n"), 10, "\n");
  });
  ASSERT_EQ(mapped->p().doMappSamp, Yes);
  ASSERT_EQ(unmapped->p().doMappSamp, No);
  auto state = [](Quorvane& q) {
    std::ostringstream os;
    os.precision(17);
    os << q.nbBP << " " << q.MeanLength << " " << q.gamma;
    for (int i = 0; i < q.Nnode; i++) os << " " << q.tree[i].branchLength;
    for (int k = 0; k <= q.nbBP; k++)
      for (double x : q.allBP[k]->stationary) os << " " << x;
    for (double x : q.RefRR) os << " " << x;
    return os.str();
  };
  for (int pass = 0; pass < 40; pass++) {
    class Random seeder(100 + pass);
    mapped->p().Move();
    class Random reseeder(100 + pass);
    unmapped->p().Move();
    ASSERT_EQ(state(mapped->next()), state(unmapped->next())) << "after pass " << pass;
    EXPECT_EQ(mapped->next().isInitFULLmapp, No);
  }
}

const char kTree[] = "Tree ((T0:0.2,(T1:0.1,T2:0.3):0.1):0.3,(T3:0.2,(T4:0.1,T5:0.2):0.2):0.3);\n";

// Every mapped move type of the breakpoint model, with an unmapped move that
// drops the history in between.
const std::string kMappedSchedule = Line("BPcreateDelete", 3, 1, 1) + Line("BPmoveAbscisse", 3, 1, 1) +
                                    Line("BPmoveStationary", 2, 5, 4) + Line("BPbeforeRoot", 1, 5, 4) +
                                    Line("RefRelativeRate", 1, 0.1, 1) + Line("MeanLength", 1, 0.5, 1);

const std::vector<movefixture::Watched> kBreakpointStatistics = {
    {"breakpoints", [](Quorvane& q) { return static_cast<double>(q.nbBP); }},
    {"breakpoint composition [0]", [](Quorvane& q) { return MeanBreakpointEntry(q, 0); }},
    {"mean length", [](Quorvane& q) { return q.MeanLength; }}};

TEST(TemperedMapping, HalfPowerGivesOnePosteriorWithAndWithoutMapping) {
  movefixture::ExpectOnePosterior(movefixture::BpSettings(4) + "Beta 0.5\n" + kMappedSchedule,
                                  [](bool mapped) { return movefixture::BpState(mapped, 2) + kTree; },
                                  bpfixture::TwoCompositionRows(16), kPosteriorPasses / 6, kPosteriorPasses,
                                  kBreakpointStatistics);
}

TEST(TemperedMapping, BreakpointSwitchHeldAtOneHalfGivesOnePosteriorWithAndWithoutMapping) {
  std::string settings = movefixture::BpSettings(4);
  const std::string weight = "BPIModelSwitch  1";
  settings.replace(settings.find(weight), weight.size(), "BPIModelSwitch  0.5");
  movefixture::ExpectOnePosterior(settings + kMappedSchedule,
                                  [](bool mapped) { return movefixture::BpState(mapped, 2) + kTree; },
                                  bpfixture::TwoCompositionRows(16), kSwitchPasses / 6, kSwitchPasses,
                                  kBreakpointStatistics);
}

}  // namespace
