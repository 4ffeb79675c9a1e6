// The local move and the node-sliding move on the node tree. Both change a
// path of three branches around the branch above a uniformly drawn internal
// node (NodeTreePath.h); when the two inner points of the path cross, the
// off-path neighbours can change sides (a nearest-neighbour interchange).
//
// Local: the whole path is rescaled by e^m and one inner point is redrawn
// uniformly on it while the other is rescaled. Three lengths are rescaled
// (the path and the kept inner point, plus the uniform draw on a path e^m
// times longer), so the proposal term is -3m.
//
// Node sliding: the first inner point slides along the path (reflected at its
// ends); the path keeps its length and the slide is symmetric. When the
// sliding point passes the other one, the off-path neighbours always change
// sides, whichever end the path starts from: the reverse slide of a crossing
// starts from the other end, so both ends must interchange for every crossing
// to have its reverse.

#include <cmath>

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveProtocol.h"
#include "NodeTreeProposals.h"
#include "Quorvane.h"
#include "Random.h"
#include "TopologyMoveSupport.h"

namespace {

// The energies after a change of the node tree's lengths and links: the
// length prior updated, the likelihood recomputed.
double NewNodeTreeEnergy(Quorvane& q, double oldLengthPrior, AmphiNode* node) {
  q.mLogPrior += q.logLengthPrior() - oldLengthPrior;
  q.mLogSampling = -1;
  q.mLogPosterior = -1;
  return q.logPosterior(node);
}

// The step on a node-tree path: `propose` changes it and returns H; the new
// energy is evaluated from the path's upper node, and the whole tree copied in
// the direction of the outcome. The tree stays rooted above taxon 0.
template <class Propose>
double NodeTreeStep(Quorvane& q, Quorvane* backup, double oldEnergy, double oldLengthPrior,
                    const topology::NodeTreePath& p, Propose propose, const char* rootMessage) {
  const bool accepted = moves::MetropolisStep(
      q, *backup, oldEnergy, propose, [&] { return NewNodeTreeEnergy(q, oldLengthPrior, p.U); },
      [](Quorvane& to, Quorvane& from) { to.Clone(from, 0); });
  if (q.root->left != &q.tree[0] && q.root->right != &q.tree[0]) Fatal(rootMessage);
  return accepted ? 1 : 0;
}

}  // namespace

void topology::LocalProposal(NodeTreePath& p, double m, bool moveFirst, double u) {
  const double la = *p.xLength;
  const double Y = la + p.U->branchLength;
  const double L = Y + *p.zLength;
  const double newL = L * std::exp(m);
  double G;  // new position of the first inner point
  double F;  // new position of the second inner point
  if (moveFirst) {
    G = u * newL;
    F = Y * newL / L;
  } else {
    F = u * newL;
    G = la * newL / L;
  }
  if (F > G) {
    *p.xLength = G;
    p.U->branchLength = F - G;
    *p.zLength = newL - F;
  } else {
    p.U->branchLength = G - F;
    *p.xLength = F;
    *p.zLength = newL - G;
    CrossingRelinks(p);
  }
}

bool topology::NodeSlidingProposal(NodeTreePath& p, double g) {
  const double la = *p.xLength;
  const double F = la + p.U->branchLength;
  const double L = F + *p.zLength;
  // a path of length 0 leaves nothing to slide on
  if (!(L > 0)) return false;
  const double P = ReflectIntoInterval(la + g, L);
  if (P < F) {
    p.U->branchLength -= P - la;
    *p.xLength = P;
  } else {
    p.U->branchLength = P - F;
    *p.xLength = F;
    *p.zLength = L - P;
    if (p.fromV)
      CrossingRelinks(p);
    else
      CrossingInterchangeFromU(p);
  }
  return true;
}

double Quorvane::localMove(double lambda, Quorvane* BackUp) {
  topology::RefuseUnworkable(*this, "Local", 4, true);
  const double oldEnergy = logPosterior();
  const double oldLengthPrior = logLengthPrior();
  topology::NodeTreePath p = topology::SelectNodeTreePath(*this);
  const double L = *p.xLength + p.U->branchLength + *p.zLength;
  // a path of length 0 cannot be rescaled
  if (!(L > 0)) return 0;
  auto propose = [&] {
    const double m = lambda * (Random::Uniform() - 0.5);
    const bool moveFirst = Random::Uniform() < 0.5;
    topology::LocalProposal(p, m, moveFirst, Random::Uniform());
    return -3 * m;
  };
  return NodeTreeStep(*this, BackUp, oldEnergy, oldLengthPrior, p, propose,
                      "error in local move 2 : root is not anymore beow taxon 0\n");
}

double Quorvane::nodeSlidingMove(double lambda, Quorvane* BackUp) {
  topology::RefuseUnworkable(*this, "NodeSliding", 4, true);
  const double oldEnergy = logPosterior();
  const double oldLengthPrior = logLengthPrior();
  topology::NodeTreePath p = topology::SelectNodeTreePath(*this);
  // a slide that cannot be made ends the move before its step
  if (!topology::NodeSlidingProposal(p, lambda * (Random::Uniform() - 0.5))) return 0;
  return NodeTreeStep(*this, BackUp, oldEnergy, oldLengthPrior, p, [] { return 0.0; },
                      "error in node sliding move 2 : root is not anymore beow taxon 0\n");
}
