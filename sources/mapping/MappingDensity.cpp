// Log-density of a stored substitution history under the breakpoints' matrices or the
// Poisson process with breakpoints, and the full rebuild of the area buffers.
//
// Per site: ln (root composition)[root state], plus for every branch segment d(x) r for
// each unit of time spent in state x and ln q(x, y) for each jump from x to y, under the
// process of the segment's area. This is the density the rejection samplers return.

#include <sstream>

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingProcess.h"
#include "Quorvane.h"

namespace {

const char kScorer[] = "Quorvane::FULLMatrixProbaMappingPropagator";

int EventState(int state, int n, int node, int site) {
  if (state < 0 || state >= n) {
    std::ostringstream message;
    message << "ERROR: " << kScorer << ", event state " << state << " out of range 0.." << n - 1
            << " on branch " << node << " site " << site << ", exiting !!!\n";
    Fatal(message.str());
  }
  return state;
}

// Hands every term of one site's history on `branch` (its own stretch only) to
// sink(area, term); x0 is the state at the top of the branch. Events are taken once each,
// in stored order: an event belongs to the first segment whose bottom is not above it.
template <class Sink>
void BranchTerms(const Quorvane& q, const mapping::JumpRates& rates, const Branch* branch,
                 int site, int x0, int** nbSub, double*** abscSub, int*** stateSub, Sink&& sink) {
  const int n = q.Nstate;
  const int node = branch->indexTipNode;
  const double L = *branch->branchLenght;
  const double r = q.rate[site];
  const int count = nbSub[node][site];
  const double* position = abscSub[node][site];
  const int* entered = stateSub[node][site];

  int current = x0;
  double from = 0;  // position where `current` began
  int next = 0;     // first event not yet scored
  for (int j = 0; j <= branch->nbBP; j++) {
    const int area = mapping::SegmentArea(branch, j);
    const double* G = rates.of(area);
    const double bottom = branch->nbBP == 0 ? L : mapping::SegmentBottomFraction(branch, j) * L;
    while (next < count && (branch->nbBP == 0 || position[next] <= bottom)) {
      const int y = EventState(entered[next], n, node, site);
      const double p = position[next];
      sink(area, mapping::Leaving(G, n, current) * r * (p - from) +
                     std::log(mapping::Jumping(G, n, current, y)));
      current = y;
      from = p;
      next++;
    }
    sink(area, (bottom - from) * mapping::Leaving(G, n, current) * r);
    from = bottom;
  }
}

double SubtreeDensity(const Quorvane& q, const mapping::JumpRates& rates, const Branch* branch,
                      int site, double** ancNode, int** nbSub, double*** abscSub,
                      int*** stateSub) {
  const int parent = branch->upB->indexTipNode;
  const int x0 = mapping::CheckedState(ancNode[parent][site], q.Nstate, kScorer, "node", parent, site);
  double total = 0;
  BranchTerms(q, rates, branch, site, x0, nbSub, abscSub, stateSub,
              [&total](int, double term) { total += term; });
  if (branch->leftB != nullptr && branch->rightB != nullptr) {
    total += SubtreeDensity(q, rates, branch->leftB, site, ancNode, nbSub, abscSub, stateSub);
    total += SubtreeDensity(q, rates, branch->rightB, site, ancNode, nbSub, abscSub, stateSub);
  }
  return total;
}

// The root state of a site: its root pseudo-event, or the root node's state when the
// history holds none.
int RootState(const Quorvane& q, int site, double** ancNode, int** nbSub, int*** stateSub) {
  const int root = q.branchRoot->indexTipNode;
  const int state = nbSub[root][site] > 0 ? stateSub[root][site][0] : mapping::StateOf(ancNode[root][site]);
  return mapping::CheckedState(state, q.Nstate, kScorer, "node", root, site);
}

double HistoryDensity(const Quorvane& q, const mapping::JumpRates& rates, double** ancNode,
                      int** nbSub, double*** abscSub, int*** stateSub) {
  const double* rootLaw = mapping::RootComposition(q);
  double P = 0;
  for (int s = 0; s < q.Nsite; s++) {
    P += SubtreeDensity(q, rates, q.branchRoot->leftB, s, ancNode, nbSub, abscSub, stateSub);
    P += SubtreeDensity(q, rates, q.branchRoot->rightB, s, ancNode, nbSub, abscSub, stateSub);
    P += std::log(rootLaw[RootState(q, s, ancNode, nbSub, stateSub)]);
  }
  return P;
}

}  // namespace

double Quorvane::FULLMatrixProbaMapping(double** ancNode, int** nbSub, double*** abscSub,
                                        int*** stateSub) {
  const mapping::JumpRates rates = mapping::JumpRates::Matrices(*this, kScorer);
  return HistoryDensity(*this, rates, ancNode, nbSub, abscSub, stateSub);
}

double Quorvane::FULLMatrixProbaMappingPropagator(Branch* branch, int site, double** ancNode,
                                                  int** nbSub, double*** abscSub,
                                                  int*** stateSub) {
  const mapping::JumpRates rates = mapping::JumpRates::Matrices(*this, kScorer);
  return SubtreeDensity(*this, rates, branch, site, ancNode, nbSub, abscSub, stateSub);
}

double Quorvane::FULLPoissonProbaMapping(double** ancNode, int** nbSub, double*** abscSub,
                                         int*** stateSub) {
  const mapping::JumpRates rates = mapping::JumpRates::Poisson(*this);
  return HistoryDensity(*this, rates, ancNode, nbSub, abscSub, stateSub);
}

void Quorvane::FULLMatrixProbaMappingUpdateBuffers() {
  if (FULLmappSiteProba == nullptr) createFULLmappProbaBuffers();
  for (int k = 0; k <= nbBP; k++) {
    FULLmappBPProba[k] = 0;
    for (int s = 0; s < Nsite; s++) FULLmappSiteAndBPProba[k][s] = 0;
  }
  for (int s = 0; s < Nsite; s++) FULLmappSiteProba[s] = 0;

  const mapping::JumpRates rates =
      mapping::JumpRates::Matrices(*this, "Quorvane::FULLMatrixProbaMappingUpdateBuffers");
  for (int i = 0; i < Nnode; i++) {
    const Branch* branch = &branchTree[i];
    if (branch == branchRoot) continue;
    for (int s = 0; s < Nsite; s++) {
      const int parent = branch->upB->indexTipNode;
      const int x0 = mapping::CheckedState(MAPPnodeState[parent][s], Nstate, kScorer, "node", parent, s);
      BranchTerms(*this, rates, branch, s, x0, MAPPnbSub, MAPPabscSub, MAPPstateSub,
                  [this, s](int area, double term) {
                    FULLmappSiteAndBPProba[area][s] += term;
                    FULLmappBPProba[area] += term;
                    FULLmappSiteProba[s] += term;
                  });
    }
  }
  const double* rootLaw = mapping::RootComposition(*this);
  for (int s = 0; s < Nsite; s++) {
    FULLmappBPbeforeRootProba[s] =
        std::log(rootLaw[RootState(*this, s, MAPPnodeState, MAPPnbSub, MAPPstateSub)]);
  }
}
