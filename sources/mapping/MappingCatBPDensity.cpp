// The profile-dependent log-density of a compressed-state CAT+BP history, its per-area
// event counts, and the buffers that the mapped moves update area by area or site by site.
//
// With pi(a, s) the compressed profile of area a at site s and n(a, s, k) the number of
// events of site s in area a that enter zip state k:
//   R(s)    = ln (root profile of s)[root state]
//   T(a, s) = sum over k with n(a, s, k) > 0 of n(a, s, k) ln pi(a, s)[k]
//   density = sum over s of R(s) + sum over a of T(a, s).
// Buffers: FULLmappSubCount[a][s][k] = n(a, s, k); FULLmappSiteAndBPProba[a][s] = T(a, s);
// FULLmappBPProba[a] = sum over s; FULLmappSiteProba[s] = sum over a (no root term);
// FULLmappBPbeforeRootProba[s] = R(s).

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "MCParameters.h"
#include "MappingProcess.h"
#include "Quorvane.h"

namespace {

const double* RootProfile(const Quorvane& q, int site) {
  return q.IsInitBPbeforeRoot == Yes ? q.ZipCATBPbeforeRoot[site] : q.ZipCATBPstationary[0][site];
}

int RootEventState(const Quorvane& q, int site) {
  return q.MAPPstateSub[q.branchRoot->indexTipNode][site][0];
}

// Area of an event at position p on a branch: the top area on a branch without breakpoints;
// otherwise the segment holding p strictly inside it, or -1 on a segment end.
int EventArea(const Branch* b, double p) {
  if (b->nbBP == 0) return mapping::SegmentArea(b, 0);
  const double L = *b->branchLenght;
  for (int k = 0; k <= b->nbBP; k++) {
    if (mapping::SegmentTopFraction(b, k) * L < p && p < mapping::SegmentBottomFraction(b, k) * L) {
      return mapping::SegmentArea(b, k);
    }
  }
  return -1;
}

// Hands (area, ln pi) of every scored event of the subtree of `branch` to sink.
template <class Sink>
void SubtreeEvents(const Quorvane& q, const Branch* branch, int site, int** nbSub,
                   double*** abscSub, int*** stateSub, Sink&& sink) {
  const int node = branch->indexTipNode;
  for (int i = 0; i < nbSub[node][site]; i++) {
    const int area = EventArea(branch, abscSub[node][site][i]);
    if (area < 0) continue;
    sink(area, std::log(q.ZipCATBPstationary[area][site][stateSub[node][site][i]]));
  }
  if (branch->leftB != nullptr) {
    SubtreeEvents(q, branch->leftB, site, nbSub, abscSub, stateSub, sink);
    SubtreeEvents(q, branch->rightB, site, nbSub, abscSub, stateSub, sink);
  }
}

// T(a, s) from the counts.
double AreaTerm(const Quorvane& q, int area, int site) {
  const int* counts = q.FULLmappSubCount[area][site];
  const double* pi = q.ZipCATBPstationary[area][site];
  double t = 0;
  for (int k = 0; k < q.mParam->ZipSize[site]; k++) {
    if (counts[k] > 0) t += counts[k] * std::log(pi[k]);
  }
  return t;
}

// T(a, s) for every site of one area, with ln pi taken once per (mode, shown
// state) rather than per site: the compressed entry of a shown state is the
// mode's product entry itself, the same value at every site of the mode. The
// value whose logarithm is kept is kept too, and a site whose entry differs
// takes its own, so each term is the one AreaTerm gives, bit for bit, whatever
// the entries. Pooled entries differ from site to site and keep their own.
class AreaTerms {
 public:
  AreaTerms(const Quorvane& state, int area)
      : q(state), a(area), kept(static_cast<size_t>(state.Nmode) * state.Nstate, {-1.0, 0.0}) {}
  double operator()(int site) const {
    const MCParameters& p = *q.mParam;
    const int* counts = q.FULLmappSubCount[a][site];
    const double* pi = q.ZipCATBPstationary[a][site];
    const int orbit = p.OrbitSize[site];
    const int* index = p.Indices[site].data();
    std::pair<double, double>* row = &kept[static_cast<size_t>(q.Mode[site]) * q.Nstate];
    double t = 0;
    for (int k = 0; k < orbit; k++) {
      if (counts[k] <= 0) continue;
      std::pair<double, double>& entry = row[index[k]];
      if (entry.first != pi[k]) entry = {pi[k], std::log(pi[k])};
      t += counts[k] * entry.second;
    }
    if (orbit < p.ZipSize[site] && counts[orbit] > 0) t += counts[orbit] * std::log(pi[orbit]);
    return t;
  }

 private:
  const Quorvane& q;
  int a;
  mutable std::vector<std::pair<double, double>> kept;  // [mode * Nstate + state]: entry, its logarithm
};

// Count rows of an area, made when missing, all zero.
void ZeroCounts(Quorvane& q, int area) {
  q.FULLmappSubCount.zeroSlot(area, q.mParam->ZipSize.data(), q.Nsite);
}

// Adds the events of a branch lying strictly between two positions to an area's counts.
void CountBetween(Quorvane& q, int area, int node, double from, double to) {
  int** rows = q.FULLmappSubCount[area];
  for (int s = 0; s < q.Nsite; s++) {
    for (int i = 0; i < q.MAPPnbSub[node][s]; i++) {
      const double p = q.MAPPabscSub[node][s][i];
      if (from < p && p < to) rows[s][q.MAPPstateSub[node][s][i]] += 1;
    }
  }
}

// Area 0's profile is the root law when there is no before-root profile: its root terms
// follow it.
void RefreshRootTerms(Quorvane& q) {
  for (int s = 0; s < q.Nsite; s++) {
    q.FULLmappBPbeforeRootProba[s] = std::log(q.ZipCATBPstationary[0][s][RootEventState(q, s)]);
  }
}

}  // namespace

double Quorvane::FULLzipCATBPprobaMapping(double** ancNode, int** nbSub, double*** abscSub,
                                          int*** stateSub) {
  const int root = branchRoot->indexTipNode;
  double total = 0;
  for (int s = 0; s < Nsite; s++) {
    total += std::log(RootProfile(*this, s)[mapping::StateOf(ancNode[root][s])]);
    total += FULLzipCATBPprobaMappingPropagator(branchRoot->leftB, s, nbSub, abscSub, stateSub);
    total += FULLzipCATBPprobaMappingPropagator(branchRoot->rightB, s, nbSub, abscSub, stateSub);
  }
  return total;
}

double Quorvane::FULLzipCATBPprobaMappingPropagator(Branch* branch, int site, int** nbSub,
                                                    double*** abscSub, int*** stateSub) {
  double total = 0;
  SubtreeEvents(*this, branch, site, nbSub, abscSub, stateSub,
                [&total](int, double logPi) { total += logPi; });
  return total;
}

double Quorvane::FULLzipCATBPsiteProbaMapping(int site) {
  const int root = branchRoot->indexTipNode;
  double logDensity = std::log(RootProfile(*this, site)[mapping::StateOf(MAPPnodeState[root][site])]);
  logDensity +=
      FULLzipCATBPprobaMappingPropagator(branchRoot->leftB, site, MAPPnbSub, MAPPabscSub, MAPPstateSub);
  logDensity +=
      FULLzipCATBPprobaMappingPropagator(branchRoot->rightB, site, MAPPnbSub, MAPPabscSub, MAPPstateSub);
  return -logDensity;
}

double Quorvane::FULLzipCATBPprobaMappingPropagatorWithBuff(Branch* branch, int site, int** nbSub,
                                                            double*** abscSub, int*** stateSub) {
  double total = 0;
  SubtreeEvents(*this, branch, site, nbSub, abscSub, stateSub, [this, site, &total](int a, double t) {
    FULLmappSiteProba[site] += t;
    FULLmappBPProba[a] += t;
    FULLmappSiteAndBPProba[a][site] += t;
    total += t;
  });
  return total;
}

void Quorvane::FULLzipCATBPprobaMappingPropagatorUpdateBuffers(Branch* branch, int site,
                                                               int** nbSub, double*** abscSub,
                                                               int*** stateSub) {
  FULLzipCATBPprobaMappingPropagatorWithBuff(branch, site, nbSub, abscSub, stateSub);
}

void Quorvane::FULLzipCATBPprobaMappingUpdateBuffers() {
  if (FULLmappSiteProba == nullptr) createFULLmappProbaBuffers();
  for (int a = 0; a <= nbBP; a++) {
    FULLmappBPProba[a] = 0;
    for (int s = 0; s < Nsite; s++) FULLmappSiteAndBPProba[a][s] = 0;
  }
  for (int s = 0; s < Nsite; s++) {
    FULLmappSiteProba[s] = 0;
    FULLmappBPbeforeRootProba[s] = std::log(RootProfile(*this, s)[RootEventState(*this, s)]);
    FULLzipCATBPprobaMappingPropagatorUpdateBuffers(branchRoot->leftB, s, MAPPnbSub, MAPPabscSub,
                                                    MAPPstateSub);
    FULLzipCATBPprobaMappingPropagatorUpdateBuffers(branchRoot->rightB, s, MAPPnbSub, MAPPabscSub,
                                                    MAPPstateSub);
  }
  for (int a = 0; a <= nbBP; a++) ZeroCounts(*this, a);
  FULLmappSubCount.releaseSlotsAbove(nbBP);
  mapping::ForEachStoredSubstitution(*this, [&](int area, int site, int state) {
    FULLmappSubCount[area][site][state] += 1;
  });
}

void Quorvane::updateFULLmappSubCountForBP(int idxbp) {
  ZeroCounts(*this, idxbp);
  const BP* bp = allBP[idxbp];
  const Branch* b = &branchTree[bp->indexBranch];
  const double L = *b->branchLenght;
  const double start = bp->abscisse * L;
  const bool continuesBelow = bp->rank == b->nbBP;
  const double end = continuesBelow ? L : b->branchBPs[bp->rank + 1]->abscisse * L;
  CountBetween(*this, idxbp, b->indexTipNode, start, end);
  if (!continuesBelow) return;
  for (int i = 0; i < Nnode; i++) {
    const Branch* c = &branchTree[i];
    if (c == branchRoot || c == b || c->branchBPs[0] != bp) continue;
    if (c->nbBP > 0) {
      CountBetween(*this, idxbp, i, 0, c->branchBPs[1]->abscisse * *c->branchLenght);
    } else {
      int** rows = FULLmappSubCount[idxbp];
      for (int s = 0; s < Nsite; s++) {
        for (int e = 0; e < MAPPnbSub[i][s]; e++) rows[s][MAPPstateSub[i][s][e]] += 1;
      }
    }
  }
}

double Quorvane::FULLzipCATBPprobaMappingWithBuffForBP(int bp) {
  if (bp == 0 && IsInitBPbeforeRoot != Yes) RefreshRootTerms(*this);
  double total = 0;
  for (int s = 0; s < Nsite; s++) {
    FULLmappSiteProba[s] -= FULLmappSiteAndBPProba[bp][s];
    FULLmappSiteAndBPProba[bp][s] = 0;
    total += FULLmappSiteProba[s] + FULLmappBPbeforeRootProba[s];
  }
  FULLmappBPProba[bp] = 0;
  const AreaTerms term(*this, bp);
  for (int s = 0; s < Nsite; s++) {
    const double t = term(s);
    FULLmappBPProba[bp] += t;
    FULLmappSiteAndBPProba[bp][s] = t;
    FULLmappSiteProba[s] += t;
    total += t;
  }
  return total;
}

// bp is an area just created: its old row never entered the site sums, so only bpup's old
// terms leave them.
double Quorvane::FULLzipCATBPprobaMappingWithBuffForBP(int bpup, int bp) {
  if ((bpup == 0 || bp == 0) && IsInitBPbeforeRoot != Yes) RefreshRootTerms(*this);
  double total = 0;
  for (int s = 0; s < Nsite; s++) {
    FULLmappSiteProba[s] -= FULLmappSiteAndBPProba[bpup][s];
    FULLmappSiteAndBPProba[bpup][s] = 0;
    FULLmappSiteAndBPProba[bp][s] = 0;
    total += FULLmappSiteProba[s] + FULLmappBPbeforeRootProba[s];
  }
  FULLmappBPProba[bpup] = 0;
  FULLmappBPProba[bp] = 0;
  const AreaTerms upTerm(*this, bpup), newTerm(*this, bp);
  for (int s = 0; s < Nsite; s++) {
    const double t1 = upTerm(s);
    FULLmappBPProba[bpup] += t1;
    FULLmappSiteAndBPProba[bpup][s] = t1;
    FULLmappSiteProba[s] += t1;
    const double t2 = newTerm(s);
    FULLmappBPProba[bp] += t2;
    FULLmappSiteAndBPProba[bp][s] = t2;
    FULLmappSiteProba[s] += t2;
    total += t1 + t2;
  }
  return total;
}

double Quorvane::FULLzipCATBPprobaMappingWithBuffForSite(int site) {
  FULLmappSiteProba[site] = 0;
  for (int a = 0; a <= nbBP; a++) {
    FULLmappBPProba[a] -= FULLmappSiteAndBPProba[a][site];
    FULLmappSiteAndBPProba[a][site] = 0;
  }
  const double R = std::log(RootProfile(*this, site)[RootEventState(*this, site)]);
  FULLmappBPbeforeRootProba[site] = R;
  double result = R;
  for (int a = 0; a <= nbBP; a++) {
    const double t = AreaTerm(*this, a, site);
    FULLmappBPProba[a] += t;
    FULLmappSiteAndBPProba[a][site] = t;
    FULLmappSiteProba[site] += t;
    result += t;
  }
  return result;
}
