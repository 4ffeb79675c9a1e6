// Breakpoint birth and death and the position move, called directly on chains
// of the two launcher models, with and without a sampled mapping: the
// incremental bookkeeping equals a recomputation after every step, a birth
// undone by the death of the same breakpoint leaves everything as it was, and
// the counters and edge cases of the move.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "BpInvariants.h"
#include "BpMoveFixture.h"

using namespace bpfixture;

namespace {

// One chain variant for the tests to loop over: the launcher model, and whether a mapping is drawn
// as well.
struct Config {
  const char* model;
  bool mapped;
};
// The order counts: the test of the bounds picks entries 0 and 3 by index, bp unmapped and catbp
// mapped.
const Config kConfigs[] = {{"bp", false}, {"bp", true}, {"catbp", false}, {"catbp", true}};

std::string Name(const Config& c) { return std::string(c.model) + (c.mapped ? " mapped" : " unmapped"); }

// Setting spec.mapped does not finish a mapped chain; DrawMapping has to follow MakeChain, because
// it works on the chain that call returns.
std::unique_ptr<Chain> ChainOf(const Config& config, int nbBP = 4, int seed = 5) {
  ChainSpec spec;
  spec.model = config.model;
  spec.mapped = config.mapped;
  spec.nbBP = nbBP;
  spec.seed = seed;
  auto chain = MakeChain(spec);
  if (config.mapped) DrawMapping(*chain);
  return chain;
}

}  // namespace

TEST(BreakpointBirthDeath, BirthThenDeathOfTheSameBreakpointRestoresEverything) {
  for (const Config& config : kConfigs) {
    for (int seed = 1; seed <= 6; seed++) {
      auto chain = ChainOf(config, 3, seed);
      // createBP and deleteBP are called on the working state alone, without the accept step of
      // the move, so the test itself stores the mapping energy of the birth before it goes on to
      // the death.
      Quorvane& q = chain->next();
      const std::string where = Name(config) + " seed " + std::to_string(seed);
      const std::string before = Structure(q);
      const double mapping = q.lastProbaMapping;
      const std::vector<double> buffers = config.mapped ? MappingBuffers(q) : std::vector<double>();
      const std::vector<int> counts = SubCounts(q);

      // In mapped mode createBP returns the log density of the history, while lastProbaMapping
      // holds an energy of the opposite sign, hence the minus signs in the checks.
      const double born = q.createBP();
      ASSERT_EQ(q.nbBP, 4) << where;
      if (config.mapped) {
        // the incremental areas give the density of the history under the new breakpoints
        EXPECT_TRUE(Close(-born, q.FULLmappProba())) << where << ": " << -born << " vs " << q.FULLmappProba();
        EXPECT_TRUE(Close(born, q.checkFULLmappProbaBuffers())) << where;
        q.lastProbaMapping = -born;  // what the move stores on acceptance
      }

      // A uniform number above 3/4 falls in the last of four equal parts, which is slot 4. Seeding
      // has to come right before the death, since a draw in between would use that number up.
      SeedForUniformAbove(3.0 / 4.0);  // the death draws slot 4, the new one
      double density = 0;
      double length = 0;
      const double died = q.deleteBP(1, &density, &length);
      EXPECT_EQ(Structure(q), before) << where;
      EXPECT_GT(length, 0) << where;
      EXPECT_TRUE(std::isfinite(density)) << where;
      if (config.mapped) {
        EXPECT_TRUE(Close(-died, mapping)) << where << ": " << -died << " vs " << mapping;
        const std::vector<double> after = MappingBuffers(q);
        ASSERT_EQ(after.size(), buffers.size());
        for (std::size_t i = 0; i < after.size(); i++) EXPECT_TRUE(Close(after[i], buffers[i])) << where << " " << i;
        // The buffers were changed by the birth and changed back by the death, so they match only
        // up to rounding; the counts are integers and must match exactly.
        EXPECT_EQ(SubCounts(q), counts) << where;
      }
    }
  }
}

TEST(BreakpointBirthDeath, EveryStepKeepsTheStatesEqualAndTheCachesFresh) {
  for (const Config& config : kConfigs) {
    auto chain = ChainOf(config, 4);
    int accepted = 0;
    for (int i = 0; i < 150; i++) {
      const std::string where = Name(config) + " step " + std::to_string(i);
      if (i % 2 == 0)
        accepted += chain->next().BPcreateDeleteMove(1, 1, &chain->current());
      else
        accepted += chain->next().BPAbscisseMove(1, 1, &chain->current());
      ExpectInvariants(*chain, where);
      // ExpectInvariants uses ASSERT, which leaves only that function, so the loop has to stop
      // itself; otherwise one broken step could be followed by a report for each later one.
      if (HasFailure()) return;
    }
    // If no move were ever accepted, the invariants would have been checked on an unchanged chain
    // only.
    EXPECT_GT(accepted, 0) << Name(config);
  }
}

TEST(BreakpointPosition, CrowdedBranchesKeepTheStatesEqualAndTheCachesFresh) {
  // with many breakpoints per branch a moved one passes others, becomes or stops
  // being the last of its branch
  for (const Config& config : kConfigs) {
    auto chain = ChainOf(config, 25);
    int accepted = 0;
    for (int i = 0; i < 120; i++) {
      accepted += chain->next().BPAbscisseMove(1, 1, &chain->current());
      ExpectInvariants(*chain, Name(config) + " step " + std::to_string(i));
      if (HasFailure()) return;
    }
    EXPECT_GT(accepted, 0) << Name(config);
  }
}

TEST(BreakpointBirthDeath, CountsAtTheirBoundsChooseTheOnlyPossibleKind) {
  for (const Config& config : {kConfigs[0], kConfigs[3]}) {
    // no breakpoint: a birth every time
    auto none = ChainOf(config, 0);
    none->next().BPcreateDeleteMove(1, 1, &none->current());
    // Acceptance is random, so births are counted as accepted plus refused: one call that tried a
    // birth gives 1 either way.
    EXPECT_EQ(none->p().nbAcceptedCreateBP + none->p().nbRefusedCreateBP, 1) << Name(config);
    // all 150 slots used: a death
    auto full = ChainOf(config, MAXBP);
    full->next().BPcreateDeleteMove(1, 1, &full->current());
    EXPECT_EQ(full->p().nbAcceptedCreateBP + full->p().nbRefusedCreateBP, 0) << Name(config);
    EXPECT_EQ(full->p().nbAcceptedDeleteBP + full->p().nbRefusedDeleteBP, 1) << Name(config);
    ExpectInvariants(*full, Name(config) + " full");
  }
}

TEST(BreakpointBirthDeath, PositionMoveWithoutBreakpointsChangesNothing) {
  for (const Config& config : kConfigs) {
    auto chain = ChainOf(config, 0);
    const std::string before = Structure(chain->next());
    EXPECT_EQ(chain->next().BPAbscisseMove(1, 1, &chain->current()), 0);
    EXPECT_EQ(Structure(chain->next()), before);
  }
}

TEST(BreakpointBirthDeath, CompositionsDrawnOtherwiseKeepTheInvariants) {
  // Markov order 1 (drawn around the breakpoint above) and the GC-ratio form
  struct Case {
    const char* name;
    std::string settings, stateLines;
  };
  const Case cases[] = {{"markov order 1", "BPmarkovOrder 1\n", ""}, {"GC ratio", "", "BPratioGC Random\n"}};
  for (const Case& c : cases) {
    for (bool mapped : {false, true}) {
      ChainSpec spec;
      spec.mapped = mapped;
      spec.settings = c.settings;
      spec.stateLines = c.stateLines;
      auto chain = MakeChain(spec);
      if (mapped) DrawMapping(*chain);
      int accepted = 0;
      for (int i = 0; i < 120; i++) {
        // The tuning value is 5 here, not 1; under Markov order 1 it is the concentration that the
        // next test sets to 0 to have it refused.
        accepted += chain->next().BPcreateDeleteMove(5, 1, &chain->current());
        ExpectInvariants(*chain, std::string(c.name) + " step " + std::to_string(i));
        if (HasFailure()) return;
      }
      EXPECT_GT(accepted, 0) << c.name;
    }
  }
}

TEST(BreakpointBirthDeath, FixedCompositionsAndAZeroConcentrationAreRefused) {
  struct Case {
    std::string settings, stateLines;
    double delta;
    const char* message;
  };
  // The first two rows have a valid delta of 1, so the fixed composition alone causes the refusal;
  // the third keeps the composition drawn and fails on its delta of 0.
  const Case cases[] = {
      {"", "BPstationaries Empirical\n", 1, "breakpoint births and deaths need it drawn \\(BPstationaries Random\\)"},
      {"", "BPratioGC Uniform\n", 1, "breakpoint births and deaths need it drawn \\(BPratioGC Random\\)"},
      {"BPmarkovOrder 1\n", "", 0, "must be positive and finite, got 0"},
  };
  for (const Case& c : cases) {
    ChainSpec spec;
    spec.settings = c.settings;
    spec.stateLines = c.stateLines;
    // the schedule's birth entry is refused when the chain is read
    spec.schedule = "MoveType BPcreateDelete 1 " + std::to_string(c.delta) + " 1\n";
    EXPECT_EXIT(MakeChain(spec), testing::ExitedWithCode(1), c.message);
  }
}

TEST(BreakpointBirthDeath, CounterFilesFollowEveryMove) {
  ChainSpec spec;
  spec.nbBP = 0;
  auto chain = MakeChain(spec);
  MCParameters& p = chain->p();
  // The name has to be set before the files are opened, since they are named after it.
  p.ChainName = chain->dir.path + "/c";
  for (const char* ext : {".nbAcceptedCreateBP", ".nbRefusedCreateBP", ".nbAcceptedDeleteBP", ".nbRefusedDeleteBP",
                          ".ratioCreateDeleteBP", ".ratioTryCreateTryDeleteBP"})
    chain->dir.Note(std::string("c") + ext);
  p.doCheckBPcd = 1;
  p.openCheckBPcreateDeleteFiles();
  chain->next().BPcreateDeleteMove(1, 1, &chain->current());  // a birth: no breakpoint yet
  p.closeCheckBPcreateDeleteFiles();
  // The stream buffer iterators keep white space, so the final newline is part of the comparison.
  auto read = [&](const char* ext) {
    std::ifstream is(p.ChainName + ext);
    return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
  };
  // One birth was tried, so ca is 0 or 1 and the refused count is the other: an accepted birth
  // gives 1 and 0.
  const int ca = p.nbAcceptedCreateBP;
  EXPECT_EQ(ca + p.nbRefusedCreateBP, 1);
  EXPECT_EQ(read(".nbAcceptedCreateBP"), std::to_string(ca) + "\n");
  EXPECT_EQ(read(".nbRefusedCreateBP"), std::to_string(1 - ca) + "\n");
  EXPECT_EQ(read(".nbAcceptedDeleteBP"), "0\n");
  EXPECT_EQ(read(".nbRefusedDeleteBP"), "0\n");
  // Both ratio files must read 1000 after one birth tried and no death, whether or not the birth
  // was accepted.
  EXPECT_EQ(read(".ratioTryCreateTryDeleteBP"), "1000\n");
  EXPECT_EQ(read(".ratioCreateDeleteBP"), "1000\n");
}

TEST(BreakpointBirthDeath, CachedPartialVectorsFollowBirthDeathAndPosition) {
  // the matrix form with the partial-likelihood buffers of the breakpoint pruning
  for (bool mapped : {false, true}) {
    ChainSpec spec;
    spec.mapped = mapped;
    spec.nbBP = 6;
    spec.stateLines = "withPartial\n";
    auto chain = MakeChain(spec);
    // Stops the test if the state line did not switch the buffers on, since the run below could
    // then pass without using them.
    ASSERT_EQ(chain->next().IsInitPruningWithPartial, Yes);
    if (mapped) DrawMapping(*chain);
    int accepted = 0;
    for (int i = 0; i < 150; i++) {
      // Births or deaths alternate with position moves, 75 calls of each, so each kind also starts
      // from buffers the other has changed.
      if (i % 2 == 0)
        accepted += chain->next().BPcreateDeleteMove(1, 1, &chain->current());
      else
        accepted += chain->next().BPAbscisseMove(1, 1, &chain->current());
      ExpectInvariants(*chain, std::string(mapped ? "mapped" : "unmapped") + " step " + std::to_string(i));
      if (HasFailure()) return;
    }
    EXPECT_GT(accepted, 0);
  }
}
