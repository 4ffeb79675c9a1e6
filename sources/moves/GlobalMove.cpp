// The global topology move on the node tree: the tree is rooted at a random
// point, threaded into its saw (leaves and internal nodes alternating, heights
// measured from the root), every height difference of the saw is perturbed,
// and the tree is rebuilt from the saw and rooted on leaf 0 again.
//
// The random root lies on a uniformly chosen unrooted branch, uniformly on it,
// so its density is 1 / (branches x length of that branch). The reverse move
// has to put its root where the rebuilt tree's root stands, on a branch of
// another length: the ratio of the two lengths is the proposal term.

#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "TopologyMoveSupport.h"

namespace {

// Length of the unrooted branch that carries the root.
double RootBranchLength(const AmphiNode* root) {
  return root->left->branchLength + root->right->branchLength;
}

// The saw from its first member to its last (the circle cut before the first).
std::vector<AmphiNode*> SawMembers(AmphiNode* first) {
  std::vector<AmphiNode*> members{first};
  for (AmphiNode* m = first->next; m != first; m = m->next) members.push_back(m);
  return members;
}

// Every height difference d of consecutive members becomes d + delta (U - 0.5),
// with its sign kept (a change of sign is reflected back), by shifting the
// later member and all after it.
void PerturbSaw(std::vector<AmphiNode*>& saw, double delta) {
  std::vector<double> difference(saw.size());
  for (std::size_t i = 0; i + 1 < saw.size(); i++)
    difference[i] = static_cast<double>(saw[i]->height) - static_cast<double>(saw[i + 1]->height);
  double shift = 0;
  for (std::size_t i = 0; i + 1 < saw.size(); i++) {
    const double d = difference[i];
    double changed = d + delta * (Random::Uniform() - 0.5);
    if (sgn(d) * sgn(changed) < 0) changed = -changed;
    shift += d - changed;
    saw[i + 1]->height = static_cast<float>(static_cast<double>(saw[i + 1]->height) + shift);
  }
}

// Leaves must stand above both neighbours: a member that rounding put on the
// wrong side is set just past its predecessor.
void RestoreAlternation(std::vector<AmphiNode*>& saw) {
  int a = 1;
  for (std::size_t i = 0; i + 1 < saw.size(); i++, a = -a) {
    const double d = static_cast<double>(saw[i]->height) - static_cast<double>(saw[i + 1]->height);
    if (a * d < 0) {
      std::cerr << "non alternating saw ! \t" << -a * d << "\n";
      saw[i + 1]->height = static_cast<float>(saw[i]->height - 0.001 * a);
    }
  }
}

}  // namespace

double Quorvane::globalMove(double delta, Quorvane* BackUp) {
  topology::RefuseUnworkable(*this, "Global", 3, true);
  const double oldEnergy = logPosterior();
  const double oldLengthPrior = logLengthPrior();

  auto propose = [&]() -> std::optional<double> {
    rootAtRandom();
    const double forwardRootBranch = RootBranchLength(root);
    std::vector<AmphiNode*> saw = SawMembers(root->order(0, 1));
    PerturbSaw(saw, delta);
    RestoreAlternation(saw);
    root = saw.front()->makeTree();
    const double reverseRootBranch = RootBranchLength(root);
    rootAt0();
    // a root on a branch of length 0 could not be drawn back: rejected
    if (!(reverseRootBranch > 0 && forwardRootBranch > 0)) return std::nullopt;
    return std::log(reverseRootBranch) - std::log(forwardRootBranch);
  };
  auto energy = [&] {
    mLogPrior += logLengthPrior() - oldLengthPrior;
    mLogSampling = -1;
    mLogPosterior = -1;
    return logPosterior();
  };
  return moves::MetropolisStep(*this, *BackUp, oldEnergy, propose, energy,
                               [](Quorvane& to, Quorvane& from) { to.Clone(from, 0); });
}
