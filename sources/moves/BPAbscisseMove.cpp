// The position move: one breakpoint drawn uniformly takes a new position drawn
// uniformly on its own branch. It keeps its branch, slot and composition; its
// rank may change, and with it the breakpoint in force below the branch. In
// mapped mode only the areas of the moved breakpoint and of the breakpoints
// above it before and after the move are scored again.

#include <cmath>
#include <vector>

#include "BreakpointMoveSteps.h"
#include "Fatal.h"
#include "MoveProtocol.h"
#include "Random.h"

namespace {

struct PositionChange {
  int d = 0;  // slot of the moved breakpoint
  int b = 0;  // its branch
  int r0 = 0; // its rank before the move
  int n = 0;  // breakpoints on the branch
  int u = 0;  // slot of the breakpoint above it before the move
  int w = -1; // slot of the breakpoint above it after the move, when a third area is involved
  double a = 0;
};

// Density of area k on branch b, added (+1) or removed (-1).
void AreaOnBranch(Quorvane& q, int k, int b, double sign, double& P) {
  double sum = 0;
  double* perSite = q.FULLMatrixProbaMappingForBP(k, b, sum);
  bpmoves::AddAreaDensity(q, k, perSite, sum, sign, P);
  delete[] perSite;
}

// Density of area k on branch b stored as the area's whole row and entry.
void StoreAreaOnBranch(Quorvane& q, int k, int b, double& P) {
  double sum = 0;
  double* perSite = q.FULLMatrixProbaMappingForBP(k, b, sum);
  q.FULLmappBPProba[k] = sum;
  P += sum;
  for (int s = 0; s < q.Nsite; s++) {
    q.FULLmappSiteAndBPProba[k][s] = perSite[s];
    q.FULLmappSiteProba[s] += perSite[s];
  }
  delete[] perSite;
}

void SetPosition(Quorvane& q, int d, double a) {
  BP* bp = q.allBP[d];
  Branch& branch = q.branchTree[bp->indexBranch];
  bp->abscisse = a;
  branch.sortBranchBPs();
}

// The four cases of the matrix breakpoint model; returns the new mapping log density.
double MoveMatrixAreas(Quorvane& q, PositionChange& c, double P, moves::MappingBufferSave& saved) {
  Branch& branch = q.branchTree[c.b];
  std::vector<int> before(c.n + 1);
  for (int i = 0; i <= c.n; i++) before[i] = branch.branchBPs[i]->indexBPall;
  std::vector<int> after;
  after.push_back(before[0]);
  for (int i = 1; i <= c.n; i++)
    if (before[i] != c.d) after.push_back(before[i]);
  int r1 = c.n;
  for (int i = 1; i <= c.n - 1; i++) {
    if (q.allBP[after[i]]->abscisse > c.a) {
      r1 = i;
      break;
    }
  }
  after.insert(after.begin() + r1, c.d);
  bool unchanged = true;
  for (int i = 1; i <= c.n; i++) unchanged = unchanged && after[i] == before[i];
  const int w = after[r1 - 1];

  if (unchanged) {
    AreaOnBranch(q, c.u, c.b, -1, P);
    AreaOnBranch(q, c.d, c.b, -1, P);
    SetPosition(q, c.d, c.a);
    AreaOnBranch(q, c.u, c.b, +1, P);
    AreaOnBranch(q, c.d, c.b, +1, P);
    return P;
  }
  c.w = w;
  if (after[c.n] == before[c.n]) {
    // the last breakpoint of the branch stays: every area involved lies on it
    AreaOnBranch(q, c.u, c.b, -1, P);
    saved.SaveArea(w);
    AreaOnBranch(q, w, c.b, -1, P);
    P -= q.FULLmappBPProba[c.d];
    for (int s = 0; s < q.Nsite; s++) q.FULLmappSiteProba[s] -= q.FULLmappSiteAndBPProba[c.d][s];
    SetPosition(q, c.d, c.a);
    AreaOnBranch(q, c.u, c.b, +1, P);
    AreaOnBranch(q, w, c.b, +1, P);
    StoreAreaOnBranch(q, c.d, c.b, P);
  } else if (r1 == c.n) {
    // d becomes the last breakpoint: it takes the area below the branch from w
    AreaOnBranch(q, c.u, c.b, -1, P);
    saved.SaveArea(w);
    P -= q.FULLmappBPProba[w];
    P -= q.FULLmappBPProba[c.d];
    for (int s = 0; s < q.Nsite; s++) q.FULLmappSiteProba[s] -= q.FULLmappSiteAndBPProba[w][s];
    SetPosition(q, c.d, c.a);
    q.propagateBP(&branch, q.allBP[c.d]);
    q.FULLMatrixProbaMappingWithBuffForBP(c.d);
    P += q.FULLmappBPProba[c.d];
    AreaOnBranch(q, c.u, c.b, +1, P);
    StoreAreaOnBranch(q, w, c.b, P);
  } else {
    // d stops being the last breakpoint: u takes the area below the branch
    saved.SaveArea(w);
    AreaOnBranch(q, w, c.b, -1, P);
    P -= q.FULLmappBPProba[c.u];
    P -= q.FULLmappBPProba[c.d];
    for (int s = 0; s < q.Nsite; s++) q.FULLmappSiteProba[s] -= q.FULLmappSiteAndBPProba[c.d][s];
    SetPosition(q, c.d, c.a);
    q.propagateBP(&branch, q.allBP[c.u]);
    q.FULLMatrixProbaMappingWithBuffForBP(c.u);
    P += q.FULLmappBPProba[c.u];
    StoreAreaOnBranch(q, c.d, c.b, P);
    AreaOnBranch(q, w, c.b, +1, P);
  }
  return P;
}

struct SavedCounts {
  std::vector<std::vector<int>> d, u, w;
};

double MoveCatBPareas(Quorvane& q, PositionChange& c, SavedCounts& counts, moves::MappingBufferSave& saved) {
  Branch& branch = q.branchTree[c.b];
  counts.d = bpmoves::CopyCounts(q, c.d);
  counts.u = bpmoves::CopyCounts(q, c.u);
  SetPosition(q, c.d, c.a);
  const int r1 = q.allBP[c.d]->rank;
  q.propagateBP(&branch, branch.branchBPs[c.n]);
  const int w = branch.branchBPs[r1 - 1]->indexBPall;
  if (w != c.u) {
    c.w = w;
    saved.SaveArea(w);
    counts.w = bpmoves::CopyCounts(q, w);
  }
  q.updateFULLmappSubCountForBP(c.u);
  q.updateFULLmappSubCountForBP(c.d);
  q.FULLzipCATBPprobaMappingWithBuffForBP(c.u);
  double P = q.FULLzipCATBPprobaMappingWithBuffForBP(c.d);
  if (c.w >= 0) {
    q.updateFULLmappSubCountForBP(c.w);
    P = q.FULLzipCATBPprobaMappingWithBuffForBP(c.w);
  }
  return P;
}

// Places breakpoint d of `state` at abscissa a and passes the breakpoint in
// force at the bottom of its branch down the tree.
void PlaceAndPropagate(Quorvane& state, int d, double a) {
  SetPosition(state, d, a);
  Branch& branch = state.branchTree[state.allBP[d]->indexBranch];
  state.propagateBP(&branch, branch.branchBPs[branch.nbBP]);
  state.SetLastBranchBP();
}

}  // namespace

double Quorvane::BPAbscisseMove(double /*delta*/, int /*N*/, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  const bool mapped = moves::HistoryHeld(*this);
  double P = 0;
  const double Eold = mapped ? lastProbaMapping + mLogPrior : logPosterior();
  if (mapped) P = -lastProbaMapping;
  if (p.doChrono == 1) p.BPAbscisseMoveChrono.Start();
  if (nbBP <= 0) {
    bpmoves::FinishTiming(p, p.os_BPAbscisseMoveChrono.get(), p.BPAbscisseMoveChrono);
    return 0;
  }

  PositionChange c;
  moves::MappingBufferSave saved;
  SavedCounts counts;
  const bpmoves::MappedForm form = bpmoves::FormOf(*this);
  auto propose = [&] {
    c.d = static_cast<int>(Random::Uniform() * nbBP) + 1;
    c.a = Random::Uniform();
    BP* moved = allBP[c.d];
    Branch& branch = branchTree[moved->indexBranch];
    c.b = branch.indexTipNode;
    c.r0 = moved->rank;
    c.n = branch.nbBP;
    if (mapped) {
      c.u = branch.branchBPs[c.r0 - 1]->indexBPall;
      saved = moves::MappingBufferSave(*this, 0, -1);
      saved.SaveArea(c.d);
      saved.SaveArea(c.u);
      switch (form) {
        case bpmoves::MappedForm::Matrix: P = MoveMatrixAreas(*this, c, P, saved); break;
        case bpmoves::MappedForm::CatBP: P = MoveCatBPareas(*this, c, counts, saved); break;
        case bpmoves::MappedForm::None: bpmoves::UnavailableMappedModel("BPAbscisseMove");
      }
      SetLastBranchBP();
      return 0.0;
    }
    SetPosition(*this, c.d, c.a);
    const int r1 = moved->rank;
    BP* bottom = branch.branchBPs[c.n];
    const bool lastChanged = r1 != c.r0 && (c.r0 == c.n || r1 == c.n);
    if (IsInitPruningWithPartial == Yes && lastChanged)
      propagateBPupdatePartialFlag(&branch, bottom);
    else
      propagateBP(&branch, bottom);
    SetLastBranchBP();
    if (IsInitPruningWithPartial == Yes) {
      updateWithPartialFlagToRoot(&branch);
      BackupWithPartialFlag();
    }
    return 0.0;
  };
  auto energy = [&] {
    return bpmoves::EnergyAfterMove(*this, mapped, P, p.doChrono == 1 ? &p.BPAbscisseMoveChrono : nullptr);
  };
  auto touched = [&](Quorvane& to, Quorvane&) {
    if (&to == BackUp) {
      if (mapped) {
        lastProbaMapping = -P;
        BackUp->lastProbaMapping = -P;
      }
      if (IsInitPruningWithPartial == Yes)
        BackUp->CloneWithPartialBUFFER(this, withPartialBranchFlagBK.data(), withPartialBPflagBK.data());
      PlaceAndPropagate(*BackUp, c.d, c.a);
      bpmoves::CopyEnergiesAndVectors(*BackUp, *this);
      return;
    }
    if (mapped) {
      lastProbaMapping = BackUp->lastProbaMapping;
      saved.Restore();
      if (form == bpmoves::MappedForm::CatBP) {
        bpmoves::RestoreCounts(*this, c.d, counts.d);
        bpmoves::RestoreCounts(*this, c.u, counts.u);
        if (c.w >= 0) bpmoves::RestoreCounts(*this, c.w, counts.w);
      }
    }
    if (IsInitPruningWithPartial == Yes)
      CloneWithPartialBUFFER(BackUp, withPartialBranchFlagBK.data(), withPartialBPflagBK.data());
    PlaceAndPropagate(*this, c.d, BackUp->allBP[c.d]->abscisse);
    bpmoves::CopyEnergiesAndVectors(*this, *BackUp);
  };
  const bool accepted = moves::MetropolisStep(*this, *BackUp, Eold, propose, energy, touched);
  bpmoves::FinishTiming(p, p.os_BPAbscisseMoveChrono.get(), p.BPAbscisseMoveChrono);
  return accepted ? 1 : 0;
}
