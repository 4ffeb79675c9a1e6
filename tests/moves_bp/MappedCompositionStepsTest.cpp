// The mapped composition and exchangeability steps of the bp model score the
// held history without touching its density buffers, which they rewrite on
// acceptance alone. On DNA and protein states with 0 to 60 breakpoints: after
// every step the invariant harness holds (the held density equals the buffers'
// sum and a recomputation from the history); the before-root step's density
// is, bit for bit, the site-by-site sum of the root terms written as logarithms
// of the root law; and a refused step leaves every buffer exactly as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MoveFixture.h"
#include "RandomNexus.h"
#include "MoveHarness.h"
#include "MappingProcess.h"
#include "MoveTypes.h"

namespace {

struct Case {
  bool protein;
  int breakpoints;
};

std::string CaseName(const Case& c) {
  return std::string(c.protein ? "protein " : "DNA ") + std::to_string(c.breakpoints) + " breakpoints";
}

std::unique_ptr<MCParameters> MappedChain(const Case& c) {
  movefixture::Scratch scratch;
  const std::string data = scratch.Write("data.nex", bpfixture::RandomNexus(c.protein, 7, 40, 5, 3));
  const std::string head = movefixture::BpSettings(4) + movefixture::Line("BPbeforeRoot", 1, 1, 2) + "End\n";
  const std::string init = scratch.Write(
      "init", "DataFile " + data + "\n" + head + "\nInitState\n" + movefixture::BpState(true, c.breakpoints) + "\n//\n");
  class Random seeder(7);
  auto p = std::make_unique<MCParameters>();
  p->SetPath("");
  p->InitFromFile(init);
  p->Update();
  return p;
}

struct Buffers {
  std::vector<double> site, root, area, rows;
  explicit Buffers(const Quorvane& q) {
    site.assign(q.FULLmappSiteProba, q.FULLmappSiteProba + q.Nsite);
    root.assign(q.FULLmappBPbeforeRootProba, q.FULLmappBPbeforeRootProba + q.Nsite);
    for (int k = 0; k <= q.nbBP; k++) {
      area.push_back(q.FULLmappBPProba[k]);
      rows.insert(rows.end(), q.FULLmappSiteAndBPProba[k], q.FULLmappSiteAndBPProba[k] + q.Nsite);
    }
  }
  bool operator==(const Buffers& o) const { return site == o.site && root == o.root && area == o.area && rows == o.rows; }
};

// The held density as the site-by-site step summed it, with the root terms
// taken afresh from the root law.
double SiteBySiteDensity(const Quorvane& q) {
  const double* law = mapping::RootComposition(q);
  const int root = q.branchRoot->indexTipNode;
  double total = 0;
  for (int s = 0; s < q.Nsite; s++) total += std::log(law[q.MAPPstateSub[root][s][0]]) + q.FULLmappSiteProba[s];
  return -total;
}

}  // namespace

TEST(MappedCompositionSteps, ScoreTheHistoryAndWriteBuffersOnAcceptanceOnly) {
  struct Step {
    MoveType type;
    double delta;
    int N;
  };
  const std::vector<Step> steps = {{beforeRoot, 0.3, 2},       {beforeRoot, 10, 2},     {BPmoveStationary, 0.3, 2},
                                   {BPmoveStationary, 10, 2}, {RefRelativeRate, 1, 1}, {RefRelativeRate, 0.1, 1}};
  const std::vector<Case> cases = {{false, 0}, {false, 8}, {false, 60}, {true, 0}, {true, 8}, {true, 60}};
  for (const Case& c : cases) {
    auto p = MappedChain(c);
    Quorvane& working = *p->nextState;
    ASSERT_EQ(working.nbBP, c.breakpoints);
    MCParameters::ScheduleOperations ops = p->StateScheduleOperations();
    ops.drawMapping();
    ASSERT_TRUE(moveharness::CheckStates(*p).empty());
    std::vector<int> accepted(steps.size()), refused(steps.size());
    for (int call = 0; call < 240; call++) {
      const std::size_t i = call % steps.size();
      const Step& s = steps[i];
      SCOPED_TRACE(CaseName(c) + ", call " + std::to_string(call));
      const Buffers before(working);
      const double held = working.lastProbaMapping;
      const bool ok = working.Move(s.type, s.delta, s.N, p->currentState.get()) > 0;
      (ok ? accepted : refused)[i]++;
      ASSERT_EQ(moveharness::CheckStates(*p), "") << MoveTypeRowOf(s.type).name;
      if (!ok) {
        ASSERT_TRUE(Buffers(working) == before) << MoveTypeRowOf(s.type).name;
        ASSERT_EQ(working.lastProbaMapping, held);
      } else if (s.type == beforeRoot) {
        ASSERT_EQ(working.lastProbaMapping, SiteBySiteDensity(working));
      }
    }
    // both outcomes of each move type were checked
    for (std::size_t i = 0; i < steps.size(); i += 2) {
      EXPECT_GT(accepted[i] + accepted[i + 1], 0) << CaseName(c) << " " << MoveTypeRowOf(steps[i].type).name;
      EXPECT_GT(refused[i] + refused[i + 1], 0) << CaseName(c) << " " << MoveTypeRowOf(steps[i].type).name;
    }
  }
}
