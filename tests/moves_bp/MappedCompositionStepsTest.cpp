// The mapped composition and exchangeability steps of the bp model score the
// held history without touching its density buffers, which they rewrite on
// acceptance alone. On DNA and protein states with 0 to 60 breakpoints: after
// every step the invariant harness holds (the held density equals the buffers'
// sum and a recomputation from the history); the before-root step's density
// is, bit for bit, the site-by-site sum of the root terms written as logarithms
// of the root law; and a refused step leaves every buffer exactly as it was.

#include <gtest/gtest.h>

#include <algorithm>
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
  bool beforeRoot = true;  // a composition above the root, or the root breakpoint's
};

std::string CaseName(const Case& c) {
  return std::string(c.protein ? "protein " : "DNA ") + std::to_string(c.breakpoints) + " breakpoints" +
         (c.beforeRoot ? "" : ", root breakpoint's composition at the root");
}

std::unique_ptr<MCParameters> MappedChain(const Case& c,
                                          const std::string& schedule = movefixture::Line("BPbeforeRoot", 1, 1, 2)) {
  movefixture::Scratch scratch;
  const std::string data = scratch.Write("data.nex", bpfixture::RandomNexus(c.protein, 7, 40, 5, 3));
  const std::string head = movefixture::BpSettings(4) + schedule + "End\n";
  std::string state = movefixture::BpState(true, c.breakpoints);
  if (!c.beforeRoot) {
    const std::size_t line = state.find("BPbeforeRoot");
    state.erase(line, state.find('\n', line) + 1 - line);
  }
  const std::string init =
      scratch.Write("init", "DataFile " + data + "\n" + head + "\nInitState\n" + state + "\n//\n");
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

// The chain's pass lets the repeats of the composition step leave their areas'
// rewrites waiting (area 0 rewrites at once when its composition is the root
// law: its root terms are read site by site), the exchangeability step every
// area's through its entries in a row, and settles them before every step of
// another type (the before-root step sums the per-site rows, an accepted birth
// or death rewrites them) and at its end, the last entry included: pass after
// pass, every per-site row and area total is the one of the walk whose steps
// rewrite at once, from the same seed, and the sums over the areas and the
// held density are to rounding.
TEST(MappedCompositionSteps, ChainPassSettlesEveryWaitingAreaRewrite) {
  using movefixture::Line;
  const std::vector<std::string> schedules = {
      Line("BPmoveStationary", 25, 1, 2) + Line("RefRelativeRate", 2, 1, 1) + Line("BPmoveStationary", 40, 0.5, 2),
      Line("RefRelativeRate", 6, 0.5, 1) + Line("RefRelativeRate", 4, 0.1, 1) + Line("BPbeforeRoot", 3, 1, 2) +
          Line("RefRelativeRate", 5, 0.3, 1) + Line("BPcreateDelete", 10, 20, 1) + Line("RefRelativeRate", 5, 0.3, 1) +
          Line("BPmoveStationary", 10, 1, 2) + Line("RefRelativeRate", 8, 0.3, 1)};
  const std::vector<Case> cases = {{false, 0}, {false, 8}, {false, 8, false}, {true, 5}, {true, 5, false}};
  auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * (1 + std::fabs(a) + std::fabs(b)); };
  for (std::size_t i = 0; i < schedules.size() * cases.size(); i++) {
    const std::string& schedule = schedules[i / cases.size()];
    const Case& c = cases[i % cases.size()];
    SCOPED_TRACE(CaseName(c) + ", schedule " + std::to_string(i / cases.size()));
    auto chain = MappedChain(c, schedule);
    auto plain = MappedChain(c, schedule);
    ASSERT_EQ(chain->nextState->IsInitBPbeforeRoot == Yes, c.beforeRoot);
    MCParameters::ScheduleOperations ops = plain->StateScheduleOperations();
    ops.runMove = [&](MoveType type, double delta, int n) {
      return plain->nextState->Move(type, delta, n, plain->currentState.get());
    };
    for (int pass = 0; pass < 4; pass++) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      class Random one(61 + pass);
      chain->Move();
      class Random other(61 + pass);
      plain->MoveWith(ops);
      const Quorvane& x = *chain->nextState;
      const Quorvane& y = *plain->nextState;
      ASSERT_EQ(x.isInitFULLmapp, Yes);
      EXPECT_FALSE(x.deferAreaRewrite);
      EXPECT_TRUE(x.areaRewritePending.empty());
      ASSERT_EQ(x.nbBP, y.nbBP);
      for (int k = 0; k <= x.nbBP; k++) {
        ASSERT_EQ(x.allBP[k]->stationary, y.allBP[k]->stationary) << "area " << k;
        ASSERT_EQ(x.FULLmappBPProba[k], y.FULLmappBPProba[k]) << "area " << k;
        ASSERT_TRUE(std::equal(x.FULLmappSiteAndBPProba[k], x.FULLmappSiteAndBPProba[k] + x.Nsite, y.FULLmappSiteAndBPProba[k]))
            << "area " << k;
      }
      ASSERT_TRUE(std::equal(x.FULLmappBPbeforeRootProba, x.FULLmappBPbeforeRootProba + x.Nsite, y.FULLmappBPbeforeRootProba));
      for (int s = 0; s < x.Nsite; s++) ASSERT_TRUE(close(x.FULLmappSiteProba[s], y.FULLmappSiteProba[s])) << "site " << s;
      ASSERT_TRUE(close(x.lastProbaMapping, y.lastProbaMapping));
      ASSERT_EQ(chain->currentState->lastProbaMapping, x.lastProbaMapping);
      ASSERT_EQ(moveharness::CheckStates(*chain), "");
    }
  }
}
