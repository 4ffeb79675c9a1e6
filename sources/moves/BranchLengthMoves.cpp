// Moves on the branch lengths of the node tree: all lengths by one factor, each
// length by its own factor, one length. Every step recomputes the energies in
// full (the likelihood of every site depends on every length).

#include <cmath>
#include <iostream>

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

bool CachingPartials(const Quorvane& q) { return q.IsInitPruningWithPartial == Yes; }

// Lengths, energies and, when cached, the partial vectors, copied in the
// direction of the outcome; returns the step's result.
double Conclude(Quorvane& working, Quorvane& backup, bool accepted, bool partialsChanged) {
  Quorvane& to = accepted ? backup : working;
  Quorvane& from = accepted ? working : backup;
  moves::CopyBranchLengths(to, from);
  if (partialsChanged) moves::CopyRecomputedVectors(to, from, working);
  moves::CopyEnergies(to, from);
  return accepted ? 1 : 0;
}

// The total of the branch lengths, summed as the breakpoint prior sums it (the
// prior rewrites it only when the breakpoint side of the model has a weight).
void RecomputeTotalLength(Quorvane& q) {
  double total = 0;
  for (int i = 0; i < q.Nnode; i++) total += *q.branchTree[i].branchLenght;
  q.totalBranchLenght = total;
}

}  // namespace

double Quorvane::TreeLengthMove(double delta, Quorvane* BackUp) {
  const double before = logPosterior();
  const double m = moves::MultiplierExponent(delta);
  const double factor = std::exp(m);
  for (int i = 0; i < Nnode; i++) {
    if (&tree[i] != root) tree[i].branchLength *= factor;
  }
  const double H = -(Nnode - 1) * m;
  // The cached partial vectors all depend on the lengths: without this mark
  // the cached engine would reuse them.
  moves::MarkAllPartialsChanged(*this);
  moves::MarkAllEnergiesStale(*this);
  const double after = logPosterior();
  return Conclude(*this, *BackUp, moves::Accept(after - before + H), true);
}

double Quorvane::AllBranchMove(double delta, Quorvane* BackUp) {
  const double before = logPosterior();
  double H = 0;
  for (int i = 0; i < Nnode; i++) {
    if (&tree[i] == root) continue;
    const double m = moves::MultiplierExponent(delta);
    tree[i].branchLength *= std::exp(m);
    H -= m;
  }
  RecomputeTotalLength(*this);
  moves::MarkAllPartialsChanged(*this);
  moves::MarkAllEnergiesStale(*this);
  const double after = logPosterior();
  return Conclude(*this, *BackUp, moves::Accept(after - before + H), true);
}

double Quorvane::OneBranchMove(double delta, Quorvane* BackUp) {
  if (CachingPartials(*this)) {
    std::cerr << "Quorvane::OneBranchMove, not done yet PruningWithPartial optimisation\n";
    std::cerr.flush();
    FatalExit();
  }
  const double before = logPosterior();
  int k = static_cast<int>(Random::Uniform() * (Nnode - 1));
  if (k >= root->label) k++;
  const double m = moves::MultiplierExponent(delta);
  tree[k].branchLength *= std::exp(m);
  RecomputeTotalLength(*this);
  moves::MarkAllEnergiesStale(*this);
  const double after = logPosterior(tree[k].Up());
  return Conclude(*this, *BackUp, moves::Accept(after - before - m), false);
}
