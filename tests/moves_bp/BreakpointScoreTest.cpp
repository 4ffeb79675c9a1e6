// The score of a breakpoint birth, death or position move read from the branch's sorted
// events (before any buffer is touched) against the held history's density walked afresh
// site by site under the proposed breakpoints; and the site-by-site rewrite of the buffers
// that follows an acceptance against buffers rebuilt from the history. Random chains of
// both launcher models, DNA and protein, 0 to 8 breakpoints, with and without a
// before-root composition.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BpInvariants.h"
#include "BpMoveFixture.h"
#include "BreakpointMoveSteps.h"
#include "BreakpointRescore.h"

using namespace bpfixture;

namespace {

struct Case {
  const char* model;
  bool protein;
  int breakpoints;
  bool beforeRoot;
};

std::string Name(const Case& c) {
  std::ostringstream os;
  os << c.model << (c.protein ? " protein" : " DNA") << ", " << c.breakpoints << " breakpoints"
     << (c.beforeRoot ? ", before-root composition" : "");
  return os.str();
}

// Eight taxa of random sequences, each site drifting from a shared draw.
std::string Alignment(bool protein, int sites) {
  const std::string alphabet = protein ? "ACDEFGHIKLMNPQRSTVWY" : "ACGT";
  const int n = static_cast<int>(alphabet.size());
  std::vector<std::string> rows(8, std::string(sites, 'A'));
  for (int s = 0; s < sites; s++) {
    const int shared = static_cast<int>(Random::Uniform() * n);
    for (std::string& row : rows) row[s] = alphabet[Random::Uniform() < 0.6 ? shared : static_cast<int>(Random::Uniform() * n)];
  }
  std::ostringstream os;
  os << "#NEXUS\nBegin data;\ndimensions ntax=8 nchar=" << sites << ";\nformat datatype="
     << (protein ? "protein" : "dna") << " gap=-;\nMatrix\n";
  for (std::size_t i = 0; i < rows.size(); i++) os << "T" << i << " " << rows[i] << "\n";
  os << ";\nEnd;\n";
  return os.str();
}

// A mapped chain of the case, its history drawn.
std::unique_ptr<Chain> CaseChain(const Case& c, int seed) {
  class Random seeder(seed);
  ChainSpec spec;
  spec.model = c.model;
  spec.mapped = true;
  spec.nbBP = c.breakpoints;
  spec.seed = seed;
  spec.tree = "((T0:0.2,T1:0.3):0.1,((T2:0.4,T3:0.15):0.1,((T4:0.1,T5:0.2):0.3,(T6:0.25,T7:0.05):0.1):0.2):0.2);";
  auto chain = std::make_unique<Chain>();
  const std::string data = chain->dir.Write("data.nex", Alignment(c.protein, 40));
  std::string init = InitText(spec, data);
  if (!c.beforeRoot) {
    for (const char* line : {"BPbeforeRoot Random\n", "BPbeforeRoot Uniform\n"}) {
      const std::size_t at = init.find(line);
      if (at != std::string::npos) init.erase(at, std::string(line).size());
    }
  }
  chain->dir.Write("init", init);
  chain->param = std::make_unique<MCParameters>("noChainName");
  chain->param->SetPath(chain->dir.path + "/");
  chain->param->InitFromFile("init");
  chain->param->Reset();
  chain->param->Update();
  DrawMapping(*chain);
  return chain;
}

class BreakpointScore : public testing::TestWithParam<Case> {};

// Births, deaths and position moves one after another: each score added to the density
// held before it gives the density of the history under the new breakpoints, walked site
// by site; once written, the buffers and the stored energy equal a recomputation.
TEST_P(BreakpointScore, EqualsTheHistoryWalkedAfreshAndTheRewriteEqualsARebuild) {
  const Case& c = GetParam();
  for (int seed = 1; seed <= 3; seed++) {
    auto chain = CaseChain(c, seed);
    Quorvane& q = chain->next();
    ASSERT_EQ(q.IsInitBPbeforeRoot == Yes, c.beforeRoot);
    const bool matrix = bpmoves::FormOf(q) == bpmoves::MappedForm::Matrix;
    ASSERT_EQ(matrix, std::string(c.model) == "bp");
    int births = 0, deaths = 0, moves = 0, below = 0;
    for (int step = 0; step < 30; step++) {
      const std::string where = Name(c) + ", seed " + std::to_string(seed) + ", step " + std::to_string(step);
      const double held = -q.lastProbaMapping;
      const double u = Random::Uniform();
      bpmoves::BranchChange change;
      double score = 0;
      double written = 0;
      if (q.nbBP == 0 || (u < 0.4 && q.nbBP < 10)) {
        bool usable = false;
        const bpmoves::BirthPlace place = bpmoves::InsertBirth(q, 1, &usable);
        ASSERT_TRUE(usable) << where;
        bpmoves::ReadBirth(q, place, change);
        score = change.Score(q);
        EXPECT_TRUE(Close(held + score, -q.FULLmappProba())) << where << ": birth " << held + score << " vs "
                                                              << -q.FULLmappProba();
        written = bpmoves::WriteBirthAreas(q, place, change);
        births++;
      } else if (u < 0.7) {
        const int d = bpmoves::DrawDeath(q);
        bpmoves::ReadDeath(q, d, change);
        score = change.Score(q);
        double density = 0, length = 0;
        const bpmoves::DeathPlace place = bpmoves::RemoveBreakpoint(q, d, 1, &density, &length);
        EXPECT_TRUE(Close(held + score, -q.FULLmappProba())) << where << ": death " << held + score << " vs "
                                                              << -q.FULLmappProba();
        written = bpmoves::WriteDeathAreas(q, place, change);
        deaths++;
      } else {
        if (!matrix) {
          continue;  // the compressed form's rewrite is the move's own, run by the harness
        }
        BP* moved = q.allBP[1 + static_cast<int>(Random::Uniform() * q.nbBP)];
        Branch& branch = q.branchTree[moved->indexBranch];
        change.before.Read(branch, nullptr);
        change.from = branch.branchBPs[branch.nbBP];
        moved->abscisse = Random::Uniform();
        branch.sortBranchBPs();
        q.propagateBP(&branch, branch.branchBPs[branch.nbBP]);
        q.SetLastBranchBP();
        change.after.Read(branch, nullptr);
        change.to = branch.branchBPs[branch.nbBP];
        score = change.Score(q);
        EXPECT_TRUE(Close(held + score, -q.FULLmappProba())) << where << ": position " << held + score << " vs "
                                                              << -q.FULLmappProba();
        change.Write(q, nullptr);
        written = bpmoves::MappingTotal(q);
        moves++;
      }
      below += change.from != change.to;
      EXPECT_TRUE(Close(written, held + score)) << where << ": written " << written << " vs " << held + score;
      q.lastProbaMapping = -(held + score);
      q.mLogPrior = -1;  // the steps leave the prior to the move
      q.logPrior();
      ExpectFreshEnergies(q, where);
      if (HasFailure()) return;
    }
    EXPECT_GT(births, 0) << Name(c);
    EXPECT_GT(deaths, 0) << Name(c);
    EXPECT_GT(below, 0) << Name(c) << ": no step changed the area below a branch";
    if (matrix) {
      EXPECT_GT(moves, 0) << Name(c);
    }
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const char* model : {"bp", "catbp"})
    for (bool protein : {false, true})
      for (int breakpoints : {0, 3, 8})
        for (bool beforeRoot : {false, true}) cases.push_back({model, protein, breakpoints, beforeRoot});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Chains, BreakpointScore, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = Name(info.param);
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
