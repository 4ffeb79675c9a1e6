// Breakpoint matrices are diagonalised on demand: a mapped move, which scores
// the held history from the generators alone, makes no decomposition whether
// it is accepted or refused, and whatever reads an eigen system (a history
// draw, a likelihood) finds the decomposition of the matrix's current
// generator, never one left from before a move.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MoveFixture.h"
#include "MoveTypes.h"
#include "Quorvane.h"
#include "RateMatrixCopy.h"
#include "SubMatrix.h"

namespace {

using movefixture::Line;

std::vector<SubMatrix*> BreakpointMatrices(Quorvane& q) {
  std::vector<SubMatrix*> out;
  for (int k = 0; k <= q.nbBP; k++) {
    if (q.allBP[k] && q.allBP[k]->submatrix) out.push_back(q.allBP[k]->submatrix.get());
  }
  return out;
}

// The eigen block (u, invu, v, vi) of m, read without bringing it up to date.
std::vector<double> EigenBlock(const SubMatrix& m) {
  const int nn = m.NstateNstate;
  return std::vector<double>(m.mArray + 2 * nn, m.mArray + 4 * nn + 2 * m.Nstate);
}

// Every matrix whose eigen system counts as up to date holds, bit for bit, the
// decomposition of its generator as it stands.
std::string UpToDateSystemsMatchTheirGenerators(Quorvane& q) {
  int k = 0;
  for (SubMatrix* m : BreakpointMatrices(q)) {
    if (!m->EigenStale()) {
      SubMatrix again(m->Nstate, m->Normalise);
      again.Copy(m);
      again.Diagonalise();
      if (EigenBlock(again) != EigenBlock(*m)) return "matrix " + std::to_string(k);
    }
    k++;
  }
  return "";
}

// Transition probabilities of every breakpoint matrix against a matrix built
// afresh from the breakpoint's composition and the exchangeabilities.
void ExpectTransitionsOfAFreshBuild(Quorvane& q) {
  const int n = q.Nstate;
  for (int k = 0; k <= q.nbBP; k++) {
    SubMatrix& m = *q.allBP[k]->submatrix;
    SubMatrix fresh(n, m.Normalise);
    for (int i = 0; i < n; i++) fresh.Stationary(i) = q.allBP[k]->stationary[i];
    for (int r = 0; r < q.Nrr; r++) fresh.mRelativeRate[r] = q.RefRR[r];
    fresh.ComputeArray();
    std::vector<double> held(n * n), built(n * n);
    std::vector<double*> heldRows(n), builtRows(n);
    for (int i = 0; i < n; i++) {
      heldRows[i] = held.data() + i * n;
      builtRows[i] = built.data() + i * n;
    }
    m.ComputeExponential(0.3, heldRows.data());
    fresh.ComputeExponential(0.3, builtRows.data());
    for (int i = 0; i < n * n; i++) EXPECT_NEAR(held[i], built[i], 1e-12) << "breakpoint " << k << " entry " << i;
  }
}

TEST(LazyEigen, MappedMovesMakeNoDecompositionAndReadersFindTheCurrentOne) {
  const std::string schedule = Line("RefRelativeRate", 5, 0.3, 1) + Line("BPmoveStationary", 5, 10, 2) +
                               Line("BPcreateDelete", 5, 5, 1) + Line("BPmoveAbscisse", 5, 1, 1) +
                               Line("OneBranchLength", 2, 1, 1) + Line("RefRelativeRate", 2, 0.3, 1) + "End\n";
  auto p = movefixture::Chain(movefixture::BpSettings(4) + schedule, movefixture::BpState(true, 4),
                              movefixture::SmallDna(6, 40));
  Quorvane& next = *p->nextState;
  Quorvane& current = *p->currentState;

  MCParameters::ScheduleOperations ops = p->StateScheduleOperations();
  int mappedMoves = 0, refusedMapped = 0, staleAfterMapped = 0, draws = 0;
  ops.runMove = [&](MoveType type, double delta, int n) {
    const bool mapped = ops.holdsMapping();
    const long before = SubMatrix::Decompositions();
    const double success = next.Move(type, delta, n, &current);
    const std::string name = MoveTypeRowOf(type).name;
    if (mapped) {
      mappedMoves++;
      refusedMapped += success == 0;
      EXPECT_EQ(SubMatrix::Decompositions(), before) << name;
      for (SubMatrix* m : BreakpointMatrices(next)) staleAfterMapped += m->EigenStale();
    }
    EXPECT_EQ(UpToDateSystemsMatchTheirGenerators(next), "") << "after " << name;
    EXPECT_EQ(UpToDateSystemsMatchTheirGenerators(current), "") << "after " << name << " (backup)";
    return success;
  };
  auto draw = ops.drawMapping;
  ops.drawMapping = [&, draw] {
    draw();
    draws++;
    // the draw read every area's transition probabilities
    for (SubMatrix* m : BreakpointMatrices(next)) EXPECT_FALSE(m->EigenStale());
    EXPECT_EQ(UpToDateSystemsMatchTheirGenerators(next), "");
    ExpectTransitionsOfAFreshBuild(next);
  };
  for (int pass = 0; pass < 40 && !HasFailure(); pass++) p->MoveWith(ops);

  // the schedule did what the checks need: mapped moves refused and accepted,
  // matrices left stale by them, and histories drawn over them
  EXPECT_GT(mappedMoves, 100);
  EXPECT_GT(refusedMapped, 10);
  EXPECT_LT(refusedMapped, mappedMoves);
  EXPECT_GT(staleAfterMapped, 0);
  EXPECT_GT(draws, 10);
  ExpectTransitionsOfAFreshBuild(next);
}

}  // namespace

// The copy of a matrix between a state and its backup after an exchangeability
// step: whichever of the two eigen systems is stale, the copy reads as a full
// copy would (arrays, generator, staleness, transition probabilities).
TEST(LazyEigen, GeneratorCopyReadsAsAFullCopy) {
  auto build = [](SubMatrix& m, int seed, bool stale) {
    const int n = m.Nstate;
    for (int i = 0; i < n; i++) m.Stationary(i) = 1 + (seed * 7 + i * 3) % 5;
    for (int r = 0; r < n * (n - 1) / 2; r++) m.mRelativeRate[r] = 0.5 + (seed * 11 + r * 5) % 7;
    m.ComputeArray();
    if (!stale) m.Diagonalise();
  };
  auto transitions = [](const SubMatrix& m) {
    const int n = m.Nstate;
    std::vector<double> p(n * n);
    std::vector<double*> rows(n);
    for (int i = 0; i < n; i++) rows[i] = p.data() + i * n;
    m.ComputeExponential(0.7, rows.data());
    return p;
  };
  for (int n : {4, 20}) {
    for (int outcome = 0; outcome < 4; outcome++) {
      const bool toStale = outcome & 1, fromStale = outcome & 2;
      SCOPED_TRACE(std::to_string(n) + " states, to " + (toStale ? "stale" : "fresh") + ", from " +
                   (fromStale ? "stale" : "fresh"));
      SubMatrix from(n, Yes), to(n, Yes), full(n, Yes);
      build(from, 1, fromStale);
      build(to, 2, toStale);
      full.Copy(to);
      full.Copy(from);
      moves::CopyRateMatrix(to, from);
      EXPECT_EQ(to.EigenStale(), from.EigenStale());
      EXPECT_TRUE(std::equal(to.mStationary, to.mStationary + n, from.mStationary));
      EXPECT_TRUE(std::equal(to.mRelativeRate, to.mRelativeRate + n * (n - 1) / 2, from.mRelativeRate));
      EXPECT_TRUE(std::equal(to.mArray, to.mArray + n * n, from.mArray));
      EXPECT_EQ(transitions(to), transitions(full));
    }
  }
}
