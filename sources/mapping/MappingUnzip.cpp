// Compressed (zip) states turned back into states of the alphabet, the real substitutions
// of a history, and the homoplasy counts between four branches.
//
// Zip state z of site s: z < OrbitSize[s] stands for the observed state Indices[s][z]; when
// some state is unobserved, z = OrbitSize[s] is the pooled state standing for all of them,
// and unzipping it draws one of them from the full profile in force at the place.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingProcess.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

// The unknown state -1 is not pooled, so it gets no exemption from the congruence checks below.
bool IsPooled(const Quorvane& q, int site, int zipstate) {
  return zipstate >= q.mParam->OrbitSize[site];
}

// Area of the breakpoint in force at position p of branch b, for unzipping: segment k
// holds [a_k L, a_{k+1} L); the bottom of the branch belongs to its last segment.
int AreaAt(const Branch* b, double p) {
  const int last = mapping::SegmentArea(b, b->nbBP);
  const double L = *b->branchLenght;
  // The segments are half-open, so position L lies in none of them. Exact equality works because
  // callers asking for the bottom pass the same stored branch length.
  if (p == L) return last;
  const int area = mapping::SegmentAreaHolding(b, L, p);
  return area >= 0 ? area : last;
}

// Frees the old cell first, so both pointers must be null or come from new[]. A count of 0 still
// leaves valid empty arrays.
void MakeCell(int count, double*& positions, int*& states) {
  delete[] positions;
  delete[] states;
  positions = new double[count];
  states = new int[count];
}

[[noreturn]] void Incongruent(const std::string& message) { Fatal(message); }

// Reconciles the unzipped node and breakpoint states of one site with an unzipped history,
// from `branch` down; `inherited` is the state at the top of the branch.
void UnzipBufferRecursion(Quorvane& q, int site, Branch* branch, int inherited,
                          double** zipAncBP, double** zipAncNode, double** unzipAncBP,
                          double** unzipAncNode, int** nbSub, double*** abscSub,
                          int*** unzipStateSub) {
  const int i = branch->indexTipNode;
  const double L = *branch->branchLenght;
  const int count = nbSub[i][site];
  const int zipNode = mapping::StateOf(zipAncNode[i][site]);
  // A pooled state is drawn at random here, independently of the history, so it may differ from
  // the mapped state. The draw is then ignored, yet it still consumes a random number.
  const int nodeState = q.unzipState(zipNode, site, i, L);
  // A branch without events passes on the state it inherited.
  const int end = count > 0 ? unzipStateSub[i][site][count - 1] : inherited;
  if (nodeState != end && !IsPooled(q, site, zipNode)) {
    std::ostringstream message;
    message << "ERROR in Quorvane::unzipBufferReccursion, incongruent Node state and FULL mapping, "
               "at site "
            << site + 1 << " branch " << i << "\n sipsize " << q.mParam->ZipSize[site]
            << " zipstate " << zipNode << "\n";
    Incongruent(message.str());
  }
  // The history decides: the state written is the one its events lead to, which also settles which
  // real state a pooled node takes.
  unzipAncNode[i][site] = end;
  if (branch != q.branchRoot) {
    for (int k = 1; k <= branch->nbBP; k++) {
      const BP* bp = branch->branchBPs[k];
      const double at = bp->abscisse * L;
      int mapped = inherited;
      // Takes the last event strictly above the breakpoint, which relies on positions in ascending
      // order. With events at 0.2 (state 4) and 0.7 (state 9), a breakpoint at 0.5 gets 4, and one
      // at 0.1 gets the inherited state.
      for (int e = 0; e < count && abscSub[i][site][e] < at; e++) mapped = unzipStateSub[i][site][e];
      // indexBPall counts from 1, while the rows of the breakpoint buffers count from 0.
      const int zipBP = mapping::StateOf(zipAncBP[bp->indexBPall - 1][site]);
      if (q.unzipState(zipBP, site, i, at) != mapped && !IsPooled(q, site, zipBP)) {
        Incongruent("ERROR in Quorvane::unzipBufferReccursion, incongruent BP state and FULL mapping\n");
      }
      unzipAncBP[bp->indexBPall - 1][site] = mapped;
    }
  }
  if (branch->leftB != nullptr && branch->rightB != nullptr) {
    UnzipBufferRecursion(q, site, branch->leftB, end, zipAncBP, zipAncNode, unzipAncBP,
                         unzipAncNode, nbSub, abscSub, unzipStateSub);
    UnzipBufferRecursion(q, site, branch->rightB, end, zipAncBP, zipAncNode, unzipAncBP,
                         unzipAncNode, nbSub, abscSub, unzipStateSub);
  }
}

// Keeps the events of one site's history that change the state, from `branch` down.
void TrueSubRecursion(Quorvane& q, int site, Branch* branch, int begin, int** nbSub,
                      double*** abscSub, int*** stateSub, int** trueNbSub, double*** trueAbscSub,
                      int*** trueStateSub) {
  const int i = branch->indexTipNode;
  const int count = nbSub[i][site];
  int end = begin;
  if (count == 0) {
    // Only the count is reset here; the cell's arrays stay as they were, so readers must go by the
    // count.
    trueNbSub[i][site] = 0;
  } else {
    std::vector<int> kept;
    int previous = begin;
    for (int e = 0; e < count; e++) {
      // Comparing with the preceding event, kept or not, is enough, because a dropped event leaves
      // the state unchanged. From state 2, the events 2, 5, 5, 3 keep only the second and the
      // last.
      if (stateSub[i][site][e] != previous) kept.push_back(e);
      previous = stateSub[i][site][e];
    }
    const int n = static_cast<int>(kept.size());
    trueNbSub[i][site] = n;
    // The target cell is freed before the copy reads the source, so the true tables must not share
    // cells with the input tables.
    MakeCell(n, trueAbscSub[i][site], trueStateSub[i][site]);
    for (int k = 0; k < n; k++) {
      trueAbscSub[i][site][k] = abscSub[i][site][kept[k]];
      trueStateSub[i][site][k] = stateSub[i][site][kept[k]];
    }
    end = stateSub[i][site][count - 1];
  }
  if (branch->leftB != nullptr && branch->rightB != nullptr) {
    TrueSubRecursion(q, site, branch->leftB, end, nbSub, abscSub, stateSub, trueNbSub,
                     trueAbscSub, trueStateSub);
    TrueSubRecursion(q, site, branch->rightB, end, nbSub, abscSub, stateSub, trueNbSub,
                     trueAbscSub, trueStateSub);
  }
}

// The two coincidences counted over sites.
void CountCoincidence(int s1, int s2, int s3, int s4, int& nbHP, int& nbSS) {
  // States 3, 7, 3, 7 count here and 3, 3, 7, 7 on the next line. Four equal states count in
  // neither, and no site counts in both. Testing two states for -1 suffices, since the other two
  // equal them.
  if (s1 == s3 && s2 == s4 && s1 != s2 && s1 != -1 && s2 != -1) nbSS++;
  if (s1 == s2 && s3 == s4 && s1 != s3 && s1 != -1 && s3 != -1) nbHP++;
}

}  // namespace

// Observed states map straight through Indices without a random draw; only the pooled state needs
// the branch and position, which select the profile to draw from. An unknown -1 passes through
// with a warning.
int Quorvane::unzipState(int zipstate, int site, int branch, double absc) {
  if (zipstate == -1) {
    std::cerr << "WARNING: found unknown in ancestral sequence !\n";
    std::cerr.flush();
    return -1;
  }
  const int observed = mParam->OrbitSize[site];
  if (zipstate < -1 || zipstate >= mParam->ZipSize[site]) {
    std::ostringstream message;
    message << "ERROR: Quorvane::unzipState, zip state " << zipstate << " out of range 0.."
            << mParam->ZipSize[site] - 1 << " at site " << site << "\n";
    Fatal(message.str());
  }
  if (zipstate < observed) return mParam->Indices[site][zipstate];

  const Branch* b = &branchTree[branch];
  const int mode = Mode[site];
  // The root branch has its own profile when the before-root breakpoint is initialised; otherwise
  // it uses the profile of its area like other branches.
  const bool beforeRoot = IsInitBPbeforeRoot == Yes && b == branchRoot;
  const int area = AreaAt(b, absc);
  const std::vector<double>* profile = nullptr;
  if (beforeRoot && mode < static_cast<int>(CATBPbeforeRoot.size())) {
    profile = &CATBPbeforeRoot[mode];
  } else if (!beforeRoot && area < static_cast<int>(CATBPstationary.size()) &&
             mode < static_cast<int>(CATBPstationary[area].size())) {
    profile = &CATBPstationary[area][mode];
  }
  // The full profiles may not have been built, or not for this mode or area, so the lookup is
  // bounds-checked and stops here instead of reading past the tables.
  if (profile == nullptr || static_cast<int>(profile->size()) != Nstate) {
    Fatal("ERROR: Quorvane::unzipState, no full profile of mode " + std::to_string(mode) +
          (beforeRoot ? std::string(" above the root") : " in area " + std::to_string(area)) +
          " to unzip the pooled state of site " + std::to_string(site) + "\n");
  }
  const double* full = profile->data();
  // Works on a copy, because the observed states are zeroed below and the shared profile must stay
  // intact.
  std::vector<double> q(full, full + Nstate);
  // With a pooled state present, ZipSize - 1 is the number of observed states. For a profile 0.4,
  // 0.1, 0.3, 0.2 with states 0 and 2 observed, 0, 0.1, 0, 0.2 remains, rescaled to 0, 1/3, 0,
  // 2/3; u = 0.5 then returns state 3.
  for (int k = 0; k < mParam->ZipSize[site] - 1; k++) q[mParam->Indices[site][k]] = 0;
  double sum = 0;
  for (double x : q) sum += x;
  for (double& x : q) x /= sum;
  const double u = Random::Uniform();
  double running = 0;
  for (int k = 0; k < Nstate; k++) {
    running += q[k];
    // The strict comparison keeps a zeroed state from being chosen even when u is 0.
    if (running > u) return k;
  }
  // Reached when rounding leaves the running sum at or below u, or when the unobserved states have
  // no mass: the division 0/0 then gives NaN and no comparison holds.
  Fatal("ERROR: Quorvane::unzipState, unable to unzip an other zipstate\n");
}

// Each event is unzipped on its own, so consecutive pooled events may turn into the same real
// state; FULLmappingOnlyTrueSub can drop such repeats afterwards. The caller owns the returned
// table.
int*** Quorvane::FULLmappingUnzip(int** nbSub, double*** abscSub, int*** stateSub) {
  int*** out = newFULLmappingState();
  for (int i = 0; i < Nnode; i++) {
    for (int s = 0; s < Nsite; s++) {
      const int count = nbSub[i][s];
      out[i][s] = new int[count];
      for (int e = 0; e < count; e++) {
        out[i][s][e] = unzipState(stateSub[i][s][e], s, i, abscSub[i][s][e]);
      }
    }
  }
  return out;
}

// Pooled node states are drawn here without looking at any history, so they need not agree with an
// unzipped one; unzipBuffer derives the states from the history instead.
double** Quorvane::unzipMornaval(double** zipAncNode) {
  double** out = newMornavalNodeBuffer();
  for (int i = 0; i < Nnode; i++) {
    const double L = *branchTree[i].branchLenght;
    for (int s = 0; s < Nsite; s++) out[i][s] = unzipState(mapping::StateOf(zipAncNode[i][s]), s, i, L);
  }
  return out;
}

double** Quorvane::unzipAncestralBP(double** zipAncBP) {
  double** out = newMornavalBPbuffer();
  for (int j = 1; j <= nbBP; j++) {
    const BP* bp = allBP[j];
    // The breakpoint stores its place as a fraction of its branch, whereas unzipState expects a
    // length along it.
    const double at = bp->abscisse * *branchTree[bp->indexBranch].branchLenght;
    for (int s = 0; s < Nsite; s++) {
      out[j - 1][s] = unzipState(mapping::StateOf(zipAncBP[j - 1][s]), s, bp->indexBranch, at);
    }
  }
  return out;
}

// Needs a history already unzipped, as by FULLmappingUnzip, and fills both unzipped buffers from
// it; the zip buffers serve only to check the observed states.
void Quorvane::unzipBuffer(double** zipAncBP, double** zipAncNode, double** unzipAncBP,
                           double** unzipAncNode, int** nbSub, double*** abscSub,
                           int*** unzipStateSub) {
  const int root = branchRoot->indexTipNode;
  for (int s = 0; s < Nsite; s++) {
    // The root's cell must hold at least one event: its first entry is the root state, from which
    // the recursion starts.
    UnzipBufferRecursion(*this, s, branchRoot, unzipStateSub[root][s][0], zipAncBP, zipAncNode,
                         unzipAncBP, unzipAncNode, nbSub, abscSub, unzipStateSub);
  }
}

void Quorvane::FULLmappingOnlyTrueSub(int** nbSub, double*** abscSub, int*** stateSub,
                                      int** trueNbSub, double*** trueAbscSub,
                                      int*** TrueStateSub) {
  const int root = branchRoot->indexTipNode;
  for (int s = 0; s < Nsite; s++) {
    const int rootState = stateSub[root][s][0];
    // The root's single entry records a state, not a change. The recursion would drop it as equal
    // to its starting state, so it is written here and the recursion starts at the two children.
    trueNbSub[root][s] = 1;
    MakeCell(1, trueAbscSub[root][s], TrueStateSub[root][s]);
    trueAbscSub[root][s][0] = 0;
    TrueStateSub[root][s][0] = rootState;
    TrueSubRecursion(*this, s, branchRoot->leftB, rootState, nbSub, abscSub, stateSub, trueNbSub,
                     trueAbscSub, TrueStateSub);
    TrueSubRecursion(*this, s, branchRoot->rightB, rootState, nbSub, abscSub, stateSub, trueNbSub,
                     trueAbscSub, TrueStateSub);
  }
}

// Compares one state per branch and site, taken directly from the table; a site with -1 on any of
// the four branches adds to neither count.
void Quorvane::OstrelNODEmappHomoplasy(int& nbHP, int& nbSS, int b1, int b2, int b3, int b4,
                                       int** stateSub) {
  nbHP = 0;
  nbSS = 0;
  for (int s = 0; s < Nsite; s++) {
    CountCoincidence(stateSub[b1][s], stateSub[b2][s], stateSub[b3][s], stateSub[b4][s], nbHP, nbSS);
  }
}

void Quorvane::OstrelFULLmappHomoplasy(int& nbHP, int& nbSS, int b1, int b2, int b3, int b4,
                                       int** nbSub, int*** stateSub) {
  nbHP = 0;
  nbSS = 0;
  const int branches[4] = {b1, b2, b3, b4};
  for (int s = 0; s < Nsite; s++) {
    int state[4];
    for (int k = 0; k < 4; k++) {
      const int b = branches[k];
      state[k] = OstrelFULLmappHomoplasyGetLastSub(b, s, nbSub, stateSub);
      // A leaf whose data is missing at this site still has a mapped state, but it is set to
      // unknown so that the site adds to neither count.
      if (b < Ntaxa && Data[b][s] == -1) state[k] = -1;
    }
    CountCoincidence(state[0], state[1], state[2], state[3], nbHP, nbSS);
  }
}
