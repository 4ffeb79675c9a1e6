// Compressed-state CAT+BP substitution histories by uniformisation, given the compressed
// states already drawn at every node and breakpoint.
//
// On each segment the process is F81 in the site's compressed alphabet under the profile
// of the segment's area, with lambda = rate[site] times the mode's rate factor times the
// segment's length (the time scale of the compressed pruning). The history's
// log-density is the sum of ln pi(state entered) over its events (each under the profile of
// the segment it was drawn in) plus the root term.
//
// Draw order: per site, the root's left subtree then its right subtree, each branch before
// its children (left child first); on a branch segment by segment; in a segment the count,
// then every position, then the states.

#include <algorithm>
#include <sstream>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingProcess.h"
#include "Quorvane.h"
#include "Random.h"
#include "UniformisedSegment.h"

namespace {

const char kOperation[] = "Quorvane::FULLmappingZipCATBPBranchPropagator";

// The failure messages of the sampler; `point` is empty on a branch without breakpoints,
// " point 1" or " point 2" on a segment of a branch with breakpoints (different or equal
// end states).
[[noreturn]] void CannotInferSubstitution(const char* point) {
  Fatal(std::string("ERROR: in ") + kOperation + point + ", cannot infer substitution\n");
}

[[noreturn]] void CannotInferNumber(const char* point) {
  Fatal(std::string("ERROR: in ") + kOperation + point +
        ", cannot infer a number of substitution\n");
}

[[noreturn]] void RefuseSegment(int node, int site, int segment, int from, int to) {
  std::ostringstream message;
  message << "ERROR: in " << kOperation << ", no substitution can take zip state " << from
          << " to zip state " << to << " on segment " << segment << " of branch " << node
          << " at site " << site << ": the segment has no length or the site no rate\n";
  Fatal(message.str());
}

// Where the events of a branch are recorded besides the returned density: nowhere, or the
// state's area counts and area buffers.
struct AreaBuffers {
  Quorvane* state = nullptr;
  void add(int area, int site, int zipState, double logPi) const {
    if (state == nullptr) return;
    state->FULLmappSubCount[area][site][zipState] += 1;
    state->FULLmappBPProba[area] += logPi;
    state->FULLmappSiteProba[site] += logPi;
    state->FULLmappSiteAndBPProba[area][site] += logPi;
  }
};

// Draws the events of the segment from fraction a0 to a1 of a branch of length L and
// appends them to `events`; returns the sum of ln pi over them.
double DrawSegment(int x, int y, double a0, double a1, double L, double lambda, const double* pi,
                   int z, int area, int site, const char* point, mapping::DrawnEvents& events,
                   const AreaBuffers& buffers, std::vector<double>& drawn) {
  const int n = mapping::DrawUniformisedCount(x, y, lambda, pi[x]);
  if (n < 0) CannotInferNumber(point);
  if (n == 0) return 0;
  drawn.resize(n);
  for (int i = 0; i < n; i++) drawn[i] = a0 * L + Random::Uniform() * L * (a1 - a0);
  if (n >= 2) std::sort(drawn.begin(), drawn.end());
  double logDensity = 0;
  for (int i = 0; i < n; i++) {
    int state = y;
    if (i < n - 1) {
      state = mapping::DrawFromProfile(pi, z);
      if (state < 0) CannotInferSubstitution(point);
    }
    const double logPi = std::log(pi[state]);
    events.position.push_back(drawn[i]);
    events.state.push_back(state);
    logDensity += logPi;
    buffers.add(area, site, state, logPi);
  }
  return logDensity;
}

double DrawBranch(Quorvane& q, int site, Branch* branch, double** ancNode, double** ancBP,
                  int** nbSub, double*** abscSub, int*** stateSub, const AreaBuffers& buffers,
                  mapping::DrawWork& work) {
  const int node = branch->indexTipNode;
  const int z = q.mParam->ZipSize[site];
  const double L = *branch->branchLenght;
  // time runs at the site's mode rate factor, as in the compressed pruning and
  // the ancestral sampler, so that the history is drawn from the same process
  const double r = q.rate[site] * q.ModeRateFactor[q.Mode[site]];
  const int parent = branch->upB->indexTipNode;
  const int top = mapping::CheckedState(ancNode[parent][site], z, kOperation, "node", parent, site);
  const int bottom = mapping::CheckedState(ancNode[node][site], z, kOperation, "node", node, site);

  mapping::DrawnEvents& events = work.events;
  events.clear();
  double logDensity = 0;
  if (branch->nbBP == 0) {
    const int area = mapping::SegmentArea(branch, 0);
    const double lambda = r * L;
    if (top != bottom && !(lambda > 0)) RefuseSegment(node, site, 0, top, bottom);
    logDensity = DrawSegment(top, bottom, 0, 1, L, lambda, q.ZipCATBPstationary[area][site], z,
                             area, site, "", events, buffers, work.times);
    mapping::StoreEvents(events, node, site, nbSub, abscSub, stateSub);
  } else {
    int x = top;
    for (int k = 0; k <= branch->nbBP; k++) {
      const int y = k == branch->nbBP
                        ? bottom
                        : mapping::CheckedState(ancBP[branch->branchBPs[k + 1]->indexBPall - 1][site],
                                                z, kOperation, "breakpoint",
                                                branch->branchBPs[k + 1]->indexBPall, site);
      const double a0 = mapping::SegmentTopFraction(branch, k);
      const double a1 = mapping::SegmentBottomFraction(branch, k);
      const double lambda = r * L * (a1 - a0);
      if (x != y && !(lambda > 0)) RefuseSegment(node, site, k, x, y);
      if (a1 - a0 != 0) {
        const int area = mapping::SegmentArea(branch, k);
        logDensity += DrawSegment(x, y, a0, a1, L, lambda, q.ZipCATBPstationary[area][site], z,
                                  area, site, x != y ? " point 1" : " point 2", events, buffers,
                                  work.times);
      }
      x = y;
    }
    // a branch with breakpoints keeps arrays of its count, even an empty one
    const int count = static_cast<int>(events.position.size());
    nbSub[node][site] = count;
    delete[] abscSub[node][site];
    delete[] stateSub[node][site];
    abscSub[node][site] = new double[count];
    stateSub[node][site] = new int[count];
    std::copy(events.position.begin(), events.position.end(), abscSub[node][site]);
    std::copy(events.state.begin(), events.state.end(), stateSub[node][site]);
  }

  if (branch->leftB != nullptr) {
    logDensity += DrawBranch(q, site, branch->leftB, ancNode, ancBP, nbSub, abscSub, stateSub, buffers, work);
    logDensity += DrawBranch(q, site, branch->rightB, ancNode, ancBP, nbSub, abscSub, stateSub, buffers, work);
  }
  return logDensity;
}

double DrawHistory(Quorvane& q, double** ancNode, double** ancBP, int** nbSub, double*** abscSub,
                   int*** stateSub, const AreaBuffers& buffers) {
  const int root = q.branchRoot->indexTipNode;
  mapping::DrawWork work;
  double total = 0;
  for (int s = 0; s < q.Nsite; s++) {
    total += DrawBranch(q, s, q.branchRoot->leftB, ancNode, ancBP, nbSub, abscSub, stateSub, buffers, work);
    total += DrawBranch(q, s, q.branchRoot->rightB, ancNode, ancBP, nbSub, abscSub, stateSub, buffers, work);
    const int rootState =
        mapping::CheckedState(ancNode[root][s], q.mParam->ZipSize[s], kOperation, "node", root, s);
    mapping::DrawnEvents pseudo;
    pseudo.position.push_back(0);
    pseudo.state.push_back(rootState);
    mapping::StoreEvents(pseudo, root, s, nbSub, abscSub, stateSub);
    const double* rootLaw = q.IsInitBPbeforeRoot == Yes ? q.ZipCATBPbeforeRoot[s] : q.ZipCATBPstationary[0][s];
    const double t = std::log(rootLaw[rootState]);
    total += t;
    if (buffers.state != nullptr) q.FULLmappBPbeforeRootProba[s] = t;
  }
  return total;
}

}  // namespace

double Quorvane::FULLmappingZipCATBPwithBuffer(double** ancNode, double** ancBP, int** nbSub,
                                               double*** abscSub, int*** stateSub) {
  if (FULLmappSiteProba == nullptr) createFULLmappProbaBuffers();
  FULLmappSubCount.zeroSlots(nbBP, mParam->ZipSize.data(), Nsite);
  // the density buffers receive sums: they start from zero whoever called
  for (int s = 0; s < Nsite; s++) FULLmappSiteProba[s] = FULLmappBPbeforeRootProba[s] = 0;
  for (int area = 0; area <= nbBP; area++) {
    FULLmappBPProba[area] = 0;
    for (int s = 0; s < Nsite; s++) FULLmappSiteAndBPProba[area][s] = 0;
  }
  return DrawHistory(*this, ancNode, ancBP, nbSub, abscSub, stateSub, AreaBuffers{this});
}

double Quorvane::FULLmappingZipCATBP(double** ancNode, double** ancBP, int** nbSub,
                                     double*** abscSub, int*** stateSub) {
  return DrawHistory(*this, ancNode, ancBP, nbSub, abscSub, stateSub, AreaBuffers{});
}

double Quorvane::FULLmappingZipCATBPBranchPropagatorWithBuffer(int site, Branch* branch,
                                                               double** ancNode, double** ancBP,
                                                               int** nbSub, double*** abscSub,
                                                               int*** stateSub) {
  mapping::DrawWork work;
  return DrawBranch(*this, site, branch, ancNode, ancBP, nbSub, abscSub, stateSub, AreaBuffers{this}, work);
}

double Quorvane::FULLmappingZipCATBPBranchPropagator(int site, Branch* branch, double** ancNode,
                                                     double** ancBP, int** nbSub,
                                                     double*** abscSub, int*** stateSub) {
  mapping::DrawWork work;
  return DrawBranch(*this, site, branch, ancNode, ancBP, nbSub, abscSub, stateSub, AreaBuffers{}, work);
}
