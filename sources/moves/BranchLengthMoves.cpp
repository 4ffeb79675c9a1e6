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

// What a length step touched: the lengths, the energies and, when cached and
// recomputed, the partial vectors.
auto LengthsTouched(Quorvane& working, bool partialsChanged) {
  return [&working, partialsChanged](Quorvane& to, Quorvane& from) {
    moves::CopyBranchLengths(to, from);
    if (partialsChanged) moves::CopyRecomputedVectors(to, from, working);
    moves::CopyEnergies(to, from);
  };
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
  auto propose = [&] {
    const double m = moves::MultiplierExponent(delta);
    const double factor = std::exp(m);
    for (int i = 0; i < Nnode; i++) {
      if (&tree[i] != root) tree[i].branchLength *= factor;
    }
    // The cached partial vectors all depend on the lengths: without this mark
    // the cached engine would reuse them.
    moves::MarkAllPartialsChanged(*this);
    moves::MarkAllEnergiesStale(*this);
    return -(Nnode - 1) * m;
  };
  return moves::MetropolisStep(*this, *BackUp, logPosterior(), propose, [&] { return logPosterior(); },
                               LengthsTouched(*this, true));
}

double Quorvane::AllBranchMove(double delta, Quorvane* BackUp) {
  auto propose = [&] {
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
    return H;
  };
  return moves::MetropolisStep(*this, *BackUp, logPosterior(), propose, [&] { return logPosterior(); },
                               LengthsTouched(*this, true));
}

double Quorvane::OneBranchMove(double delta, Quorvane* BackUp) {
  if (CachingPartials(*this)) {
    std::cerr << "Quorvane::OneBranchMove, not done yet PruningWithPartial optimisation\n";
    std::cerr.flush();
    FatalExit();
  }
  int k = 0;
  auto propose = [&] {
    k = static_cast<int>(Random::Uniform() * (Nnode - 1));
    if (k >= root->label) k++;
    const double m = moves::MultiplierExponent(delta);
    tree[k].branchLength *= std::exp(m);
    RecomputeTotalLength(*this);
    moves::MarkAllEnergiesStale(*this);
    return -m;
  };
  return moves::MetropolisStep(*this, *BackUp, logPosterior(), propose,
                               [&] { return logPosterior(tree[k].Up()); }, LengthsTouched(*this, false));
}
