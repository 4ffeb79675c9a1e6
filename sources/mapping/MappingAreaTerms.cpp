// The parts of a stored history's log-density that lie inside one breakpoint area, under
// the breakpoints' matrices, and the updates of the area buffers after a change that
// touches one or two areas (a breakpoint's composition, position, creation or deletion).
//
// Area k is the stretch of tree below allBP[k] down to the next breakpoints. On a branch it
// is the whole branch (no breakpoint on it, area k at its top), the stretch from the top to
// the branch's first breakpoint, or the stretch from allBP[k] to the next breakpoint of the
// branch (or its bottom).

#include <vector>

#include "MCParameters.h"
#include "MappingProcess.h"
#include "Quorvane.h"

namespace {

const char kAreaScorer[] = "Quorvane::FULLMatrixProbaMappingWithBuffForBP";

// Hands every term of area bp on `branch` at one site to sink(term). A branch that does
// not lie in the area at its top and does not carry allBP[bp] has no term there.
template <class Sink>
void AreaTermsOnBranch(Quorvane& q, const mapping::JumpRates& rates, int bp, const Branch* branch,
                       int site, Sink&& sink) {
  const int n = q.Nstate;
  const int node = branch->indexTipNode;
  const double L = *branch->branchLenght;
  const double r = q.rate[site];
  const int count = q.MAPPnbSub[node][site];
  const double* position = q.MAPPabscSub[node][site];
  const int* entered = q.MAPPstateSub[node][site];
  const int parent = branch->upB->indexTipNode;
  const int x0 = mapping::CheckedState(q.MAPPnodeState[parent][site], n, kAreaScorer, "node", parent, site);
  const bool inAreaAtTop = mapping::SegmentArea(branch, 0) == bp;

  if (branch->nbBP == 0) {
    if (!inAreaAtTop) return;
    const double* G = rates.of(bp);
    int current = x0;
    double from = 0;
    for (int i = 0; i < count; i++) {
      sink(mapping::Leaving(G, n, current) * r * (position[i] - from) +
           std::log(mapping::Jumping(G, n, current, entered[i])));
      current = entered[i];
      from = position[i];
    }
    sink(mapping::Leaving(G, n, current) * r * (L - from));
    return;
  }

  double lo, hi;
  if (inAreaAtTop) {
    lo = 0;
    hi = branch->branchBPs[1]->abscisse * L;
  } else {
    const BP* own = q.allBP[bp];
    if (own->indexBranch != node) return;
    lo = own->abscisse * L;
    hi = own->rank == branch->nbBP ? L : branch->branchBPs[own->rank + 1]->abscisse * L;
  }
  const double* G = rates.of(bp);
  int current = x0;
  int i = 0;
  for (; i < count && position[i] < lo; i++) current = entered[i];
  double from = lo;
  for (; i < count && position[i] < hi; i++) {
    if (!(position[i] > lo)) continue;
    sink(mapping::Leaving(G, n, current) * r * (position[i] - from) +
         std::log(mapping::Jumping(G, n, current, entered[i])));
    current = entered[i];
    from = position[i];
  }
  sink(mapping::Leaving(G, n, current) * r * (hi - from));
}

// The branches of area bp: the branch carrying allBP[bp] (none for the root breakpoint),
// then in index order every branch whose top lies in the area.
std::vector<const Branch*> AreaBranches(const Quorvane& q, int bp) {
  std::vector<const Branch*> list;
  const Branch* carrier = &q.branchTree[q.allBP[bp]->indexBranch];
  if (carrier != q.branchRoot) list.push_back(carrier);
  for (int i = 0; i < q.Nnode; i++) {
    const Branch* b = &q.branchTree[i];
    if (b != q.branchRoot && mapping::SegmentArea(b, 0) == bp) list.push_back(b);
  }
  return list;
}

// The root term of every site, ln (root breakpoint's composition)[root state], refreshed
// when area 0's composition is the root law; returns their sum.
double RefreshRootTerms(Quorvane& q) {
  const double* rootLaw = q.branchRoot->branchBPs[0]->stationary.data();
  const int root = q.branchRoot->indexTipNode;
  double sum = 0;
  for (int s = 0; s < q.Nsite; s++) {
    q.FULLmappBPbeforeRootProba[s] = std::log(rootLaw[q.MAPPstateSub[root][s][0]]);
    sum += q.FULLmappBPbeforeRootProba[s];
  }
  return sum;
}

}  // namespace

double Quorvane::FULLMatrixProbaMappingWithBuffForBP(int bp) {
  const mapping::JumpRates rates = mapping::JumpRates::Matrices(*this, kAreaScorer);
  double P = 0;
  for (int s = 0; s < Nsite; s++) {
    FULLmappSiteProba[s] -= FULLmappSiteAndBPProba[bp][s];
    P += FULLmappSiteProba[s];
    FULLmappSiteAndBPProba[bp][s] = 0;
  }
  const bool rootFollowsArea = IsInitBPbeforeRoot != Yes && bp == 0;
  if (!rootFollowsArea) {
    for (int s = 0; s < Nsite; s++) P += FULLmappBPbeforeRootProba[s];
  }
  FULLmappBPProba[bp] = 0;
  for (const Branch* branch : AreaBranches(*this, bp)) {
    for (int s = 0; s < Nsite; s++) {
      AreaTermsOnBranch(*this, rates, bp, branch, s, [this, bp, s, &P](double term) {
        FULLmappSiteAndBPProba[bp][s] += term;
        FULLmappBPProba[bp] += term;
        FULLmappSiteProba[s] += term;
        P += term;
      });
    }
  }
  if (rootFollowsArea) P += RefreshRootTerms(*this);
  return P;
}

double* Quorvane::FULLMatrixProbaMappingForBP(int bp, int idxb, double& bbpproba) {
  const mapping::JumpRates rates = mapping::JumpRates::Matrices(*this, kAreaScorer);
  double* perSite = new double[Nsite]();
  bbpproba = 0;
  const Branch* branch = &branchTree[idxb];
  for (int s = 0; s < Nsite; s++) {
    AreaTermsOnBranch(*this, rates, bp, branch, s, [perSite, s, &bbpproba](double term) {
      perSite[s] += term;
      bbpproba += term;
    });
  }
  return perSite;
}

double* Quorvane::FULLMatrixProbaMappingForBPfromBranch(int idxbp, int idxbranch, double& sum) {
  double* perSite = FULLMatrixProbaMappingForBP(idxbp, idxbranch, sum);
  Branch* start = &branchTree[idxbranch];
  std::vector<int> below(Nnode);
  int count = 0;
  if (start->leftB != nullptr && start->rightB != nullptr) {
    FULLMatrixProbaMappingForBPfromBranchReccursion(start->leftB, idxbp, below.data(), count);
    FULLMatrixProbaMappingForBPfromBranchReccursion(start->rightB, idxbp, below.data(), count);
  }
  for (int i = 0; i < count; i++) {
    double t = 0;
    double* part = FULLMatrixProbaMappingForBP(idxbp, below[i], t);
    sum += t;
    for (int s = 0; s < Nsite; s++) perSite[s] += part[s];
    delete[] part;
  }
  return perSite;
}

void Quorvane::FULLMatrixProbaMappingForBPfromBranchReccursion(Branch* b, int idxbp,
                                                               int* bindices, int& nbb) {
  if (mapping::SegmentArea(b, 0) != idxbp) return;
  bindices[nbb++] = b->indexTipNode;
  if (b->leftB != nullptr && b->rightB != nullptr) {
    FULLMatrixProbaMappingForBPfromBranchReccursion(b->leftB, idxbp, bindices, nbb);
    FULLMatrixProbaMappingForBPfromBranchReccursion(b->rightB, idxbp, bindices, nbb);
  }
}

void Quorvane::FULLMatrixProbaMappingForBP(int bp) {
  const mapping::JumpRates rates = mapping::JumpRates::Matrices(*this, kAreaScorer);
  for (int s = 0; s < Nsite; s++) FULLmappSiteAndBPProba[bp][s] = 0;
  FULLmappBPProba[bp] = 0;
  for (const Branch* branch : AreaBranches(*this, bp)) {
    for (int s = 0; s < Nsite; s++) {
      AreaTermsOnBranch(*this, rates, bp, branch, s, [this, bp, s](double term) {
        FULLmappSiteAndBPProba[bp][s] += term;
        FULLmappBPProba[bp] += term;
      });
    }
  }
}

// bp is an area just created: its row never entered the site sums (it may still hold the
// terms of an earlier breakpoint of that slot), so only upbp's old terms leave them.
double Quorvane::FULLMatrixProbaMappingWithBuffForBP(int upbp, int bp) {
  if (IsInitBPbeforeRoot != Yes && (upbp == 0 || bp == 0)) RefreshRootTerms(*this);
  double P = 0;
  for (int s = 0; s < Nsite; s++) {
    FULLmappSiteProba[s] -= FULLmappSiteAndBPProba[upbp][s];
    P += FULLmappSiteProba[s] + FULLmappBPbeforeRootProba[s];
  }
  FULLMatrixProbaMappingForBP(upbp);
  if (bp != upbp) FULLMatrixProbaMappingForBP(bp);
  for (int s = 0; s < Nsite; s++) {
    FULLmappSiteProba[s] += FULLmappSiteAndBPProba[upbp][s];
    P += FULLmappSiteAndBPProba[upbp][s];
    if (bp != upbp) {
      FULLmappSiteProba[s] += FULLmappSiteAndBPProba[bp][s];
      P += FULLmappSiteAndBPProba[bp][s];
    }
  }
  return P;
}
