// Substitution histories drawn by rejection, one branch segment at a time, given the states
// already drawn at every node and breakpoint: the breakpoints' own matrices, or the Poisson
// process with breakpoints.
//
// Draw order: per site, the root's left subtree then its right subtree, each branch before
// its children (left child first), a branch segment by segment from its top.

#include <sstream>

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingProcess.h"
#include "Quorvane.h"

namespace {

// Draws substitution histories site by site and sums their log-densities. The whole-tree methods
// build the jump rates once and hand them to DrawHistory, which runs DrawBranch down both root
// subtrees and then records the root's own state; the branch methods enter DrawBranch directly for
// one site. States at nodes and breakpoints are inputs and must be filled in beforehand, because
// each segment is drawn between two fixed end states. One DrawWork is shared by the whole
// recursion, and AreaBuffers decides whether the terms also reach the state's density buffers.
const char kBranchOperation[] = "Quorvane::FULLmappingMatrixBranchPropagatorWithBP";

// Where a branch's accepted log-density terms go besides the returned sum: nowhere, or the
// state's area buffers.
struct AreaBuffers {
  Quorvane* state = nullptr;  // null: no buffers
  // The same term goes into three sums, which keeps a site's total equal to the sum of its area
  // entries. It only accumulates, so a full draw has to start from zeroed buffers.
  void add(int area, int site, double term) const {
    if (state == nullptr) return;
    state->FULLmappSiteAndBPProba[area][site] += term;
    state->FULLmappBPProba[area] += term;
    state->FULLmappSiteProba[site] += term;
  }
};

[[noreturn]] void RefuseSegment(int node, int site, int segment, int from, int to, double length,
                                double rate) {
  std::ostringstream message;
  message << "ERROR: " << kBranchOperation << ", no substitution history can go from state "
          << from << " to state " << to << " on segment " << segment << " of branch " << node
          << " (length " << length << ", site " << site << ", rate " << rate << "), exiting !!!\n";
  Fatal(message.str());
}

// Draws the history of one site on `branch` and, when it has two children, on the subtree
// below; returns the sum of the log-densities.
double DrawBranch(Quorvane& q, const mapping::JumpRates& rates, int site, Branch* branch,
                  double** ancNode, double** ancBP, int** nbSub, double*** abscSub,
                  int*** stateSub, const AreaBuffers& buffers, mapping::DrawWork& work) {
  const int n = q.Nstate;
  const int node = branch->indexTipNode;
  const double L = *branch->branchLenght;
  const double r = q.rate[site];
  // The branch needs a parent, so the root itself cannot be passed here.
  const int parent = branch->upB->indexTipNode;
  int x = mapping::CheckedState(ancNode[parent][site], n, kBranchOperation, "node", parent, site);
  const int end = mapping::CheckedState(ancNode[node][site], n, kBranchOperation, "node", node, site);

  mapping::DrawnEvents& events = work.events;
  // The event list is shared with every other branch, so it is emptied once per branch, not per
  // segment: the segments below append to one list.
  events.clear();
  double total = 0;
  for (int j = 0; j <= branch->nbBP; j++) {
    // With nbBP = 2 there are three segments: segments 0 and 1 end in the states of branchBPs[1]
    // and branchBPs[2], and segment 2 ends in the node's state. Breakpoint rows in ancBP are
    // shifted down by one from indexBPall.
    const int to = j == branch->nbBP
                       ? end
                       : mapping::CheckedState(ancBP[branch->branchBPs[j + 1]->indexBPall - 1][site],
                                               n, kBranchOperation, "breakpoint",
                                               branch->branchBPs[j + 1]->indexBPall, site);
    const double top = mapping::SegmentTopFraction(branch, j);
    // For L = 0.4 and a segment from 0.25 to 0.75, the length is 0.2 and the offset 0.1. A branch
    // without breakpoints takes L itself, with no rounding from the product.
    const double length = branch->nbBP == 0 ? L : (mapping::SegmentBottomFraction(branch, j) - top) * L;
    const double offset = top * L;
    const int area = mapping::SegmentArea(branch, j);
    // Restarted for each segment, since the value is credited to that segment's area alone.
    double lp = 0;
    if (mapping::DrawSegmentByRejection(rates.lawOf(area), x, to, length, r, offset, events, lp, work) ==
        mapping::SegmentDraw::Impossible) {
      // Ends the run before this branch's events are stored.
      RefuseSegment(node, site, j, x, to, length, r);
    }
    total += lp;
    buffers.add(area, site, lp);
    // The next segment starts in the state this one was made to end in, which keeps the history
    // continuous across the breakpoint.
    x = to;
  }
  // Has to come before the recursion, because the children clear and refill the same event list.
  mapping::StoreEvents(events, node, site, nbSub, abscSub, stateSub);

  // A node with only one child is treated like a tip, and nothing below it is drawn.
  if (branch->leftB != nullptr && branch->rightB != nullptr) {
    total += DrawBranch(q, rates, site, branch->leftB, ancNode, ancBP, nbSub, abscSub, stateSub,
                        buffers, work);
    total += DrawBranch(q, rates, site, branch->rightB, ancNode, ancBP, nbSub, abscSub, stateSub,
                        buffers, work);
  }
  return total;
}

// Every site: both subtrees of the root, then the root pseudo-event and the root term.
double DrawHistory(Quorvane& q, const mapping::JumpRates& rates, double** ancNode, double** ancBP,
                   int** nbSub, double*** abscSub, int*** stateSub, const AreaBuffers& buffers) {
  const int root = q.branchRoot->indexTipNode;
  const double* rootLaw = mapping::RootComposition(q);
  mapping::DrawWork work;
  double P = 0;
  for (int s = 0; s < q.Nsite; s++) {
    P += DrawBranch(q, rates, s, q.branchRoot->leftB, ancNode, ancBP, nbSub, abscSub, stateSub,
                    buffers, work);
    P += DrawBranch(q, rates, s, q.branchRoot->rightB, ancNode, ancBP, nbSub, abscSub, stateSub,
                    buffers, work);
    const int rootState = mapping::CheckedState(ancNode[root][s], q.Nstate,
                                                "Quorvane::FULLmappingMatrixWithBP", "node", root, s);
    mapping::DrawnEvents pseudo;
    // The root has no branch above it, so its cell holds a single event at position 0 carrying its
    // state. MappingStatistics reads entry 0 of that cell at every site.
    pseudo.position.push_back(0);
    pseudo.state.push_back(rootState);
    mapping::StoreEvents(pseudo, root, s, nbSub, abscSub, stateSub);
    // A root state of probability 0 gives minus infinity, which carries into the returned sum.
    const double rootTerm = std::log(rootLaw[rootState]);
    P += rootTerm;
    // Kept apart from the site and area sums, so those buffers add up to the returned value only
    // once these root terms are included. It is assigned, so it needs no zeroing.
    if (buffers.state != nullptr) q.FULLmappBPbeforeRootProba[s] = rootTerm;
  }
  return P;
}

}  // namespace

double Quorvane::FULLmappingMatrixWithBP(double** ancNode, double** ancBP, int** nbSub,
                                         double*** abscSub, int*** stateSub) {
  const mapping::JumpRates rates =
      mapping::JumpRates::Matrices(*this, "Quorvane::FULLmappingMatrixWithBP");
  return DrawHistory(*this, rates, ancNode, ancBP, nbSub, abscSub, stateSub, AreaBuffers{});
}

double Quorvane::FULLmappingMatrixWithBPwithBuffer(double** ancNode, double** ancBP, int** nbSub,
                                                   double*** abscSub, int*** stateSub) {
  if (FULLmappSiteProba == nullptr) createFULLmappProbaBuffers();
  for (int s = 0; s < Nsite; s++) FULLmappSiteProba[s] = 0;
  // There are nbBP + 1 areas, hence the inclusive bound.
  for (int k = 0; k <= nbBP; k++) {
    FULLmappBPProba[k] = 0;
    for (int s = 0; s < Nsite; s++) FULLmappSiteAndBPProba[k][s] = 0;
  }
  const mapping::JumpRates rates =
      mapping::JumpRates::Matrices(*this, "Quorvane::FULLmappingMatrixWithBPwithBuffer");
  return DrawHistory(*this, rates, ancNode, ancBP, nbSub, abscSub, stateSub, AreaBuffers{this});
}

double Quorvane::FULLmappingMatrixBranchPropagatorWithBP(int site, Branch* branch,
                                                         double** ancNode, double** ancBP,
                                                         int** nbSub, double*** abscSub,
                                                         int*** stateSub) {
  const mapping::JumpRates rates = mapping::JumpRates::Matrices(*this, kBranchOperation);
  mapping::DrawWork work;
  return DrawBranch(*this, rates, site, branch, ancNode, ancBP, nbSub, abscSub, stateSub,
                    AreaBuffers{}, work);
}

// Nothing is created or zeroed here: the buffers must already exist, and the new terms are added
// to whatever they hold for this site.
double Quorvane::FULLmappingMatrixBranchPropagatorWithBPwithBuffer(int site, Branch* branch,
                                                                   double** ancNode,
                                                                   double** ancBP, int** nbSub,
                                                                   double*** abscSub,
                                                                   int*** stateSub) {
  const mapping::JumpRates rates = mapping::JumpRates::Matrices(*this, kBranchOperation);
  mapping::DrawWork work;
  return DrawBranch(*this, rates, site, branch, ancNode, ancBP, nbSub, abscSub, stateSub,
                    AreaBuffers{this}, work);
}

// Same walk and same segment cuts as the matrix form; only the jump rates differ.
double Quorvane::FULLmappingPoissonWithBP(double** ancNode, double** ancBP, int** nbSub,
                                          double*** abscSub, int*** stateSub) {
  const mapping::JumpRates rates = mapping::JumpRates::Poisson(*this);
  return DrawHistory(*this, rates, ancNode, ancBP, nbSub, abscSub, stateSub, AreaBuffers{});
}
