// The position move: one breakpoint drawn uniformly takes a new position drawn
// uniformly on its own branch. It keeps its branch, slot and composition; its
// rank may change, and with it the breakpoint in force below the branch. In
// mapped mode only the branch's stretches (and those below it, when the
// breakpoint in force at its bottom changes) are scored again.


#include "BreakpointMoveSteps.h"
#include "BreakpointRescore.h"
#include "Fatal.h"
#include "MoveProtocol.h"
#include "Random.h"

namespace {

void SetPosition(Quorvane& q, int d, double a) {
  BP* bp = q.allBP[d];
  Branch& branch = q.branchTree[bp->indexBranch];
  bp->abscisse = a;
  branch.sortBranchBPs();
}

// The areas whose terms a position move changes under CAT+BP: the moved
// breakpoint's, and those of the breakpoints just above it before and after
// the move (one of them takes the area below the branch when the last
// breakpoint changes).
struct MovedAreas {
  int d = 0;
  int u = 0;
  int w = 0;
};

// The rewrite of the buffers once the move is accepted: the changed stretches
// site by site under the matrices, the areas involved again under CAT+BP.
void WriteMovedAreas(Quorvane& q, const MovedAreas& m, const bpmoves::BranchChange& change) {
  if (bpmoves::FormOf(q) == bpmoves::MappedForm::Matrix) {
    change.Write(q, nullptr);
    return;
  }
  const int areas[3] = {m.u, m.d, m.w};
  const int count = m.w == m.u ? 2 : 3;
  for (int i = 0; i < count; i++) {
    q.updateFULLmappSubCountForBP(areas[i]);
    q.FULLzipCATBPprobaMappingWithBuffForBP(areas[i]);
  }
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
  if (p.doChrono == 1) p.BPAbscisseMoveChrono.Start();
  if (nbBP <= 0) {
    bpmoves::FinishTiming(p, p.os_BPAbscisseMoveChrono.get(), p.BPAbscisseMoveChrono);
    return 0;
  }
  if (mapped && bpmoves::FormOf(*this) == bpmoves::MappedForm::None)
    bpmoves::UnavailableMappedModel("BPAbscisseMove");

  int d = 0;
  double a = 0;
  MovedAreas areas;
  bpmoves::BranchChange change;
  auto propose = [&] {
    d = static_cast<int>(Random::Uniform() * nbBP) + 1;
    a = Random::Uniform();
    BP* moved = allBP[d];
    Branch& branch = branchTree[moved->indexBranch];
    const int r0 = moved->rank;
    const int n = branch.nbBP;
    if (mapped) {
      // scored from the history's events on the branch; the buffers are
      // rewritten only if the move is accepted
      areas.d = d;
      areas.u = branch.branchBPs[r0 - 1]->indexBPall;
      change.before.Read(branch, nullptr);
      change.from = branch.branchBPs[n];
      SetPosition(*this, d, a);
      propagateBP(&branch, branch.branchBPs[n]);
      SetLastBranchBP();
      areas.w = branch.branchBPs[moved->rank - 1]->indexBPall;
      change.after.Read(branch, nullptr);
      change.to = branch.branchBPs[n];
      P = -lastProbaMapping + change.Score(*this);
      return 0.0;
    }
    SetPosition(*this, d, a);
    const int r1 = moved->rank;
    BP* bottom = branch.branchBPs[n];
    const bool lastChanged = r1 != r0 && (r0 == n || r1 == n);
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
        WriteMovedAreas(*this, areas, change);
        lastProbaMapping = -P;
        BackUp->lastProbaMapping = -P;
      }
      if (IsInitPruningWithPartial == Yes)
        BackUp->CloneWithPartialBUFFER(this, withPartialBranchFlagBK.data(), withPartialBPflagBK.data());
      PlaceAndPropagate(*BackUp, d, a);
      bpmoves::CopyEnergiesAndVectors(*BackUp, *this);
      return;
    }
    if (mapped) lastProbaMapping = BackUp->lastProbaMapping;
    if (IsInitPruningWithPartial == Yes)
      CloneWithPartialBUFFER(BackUp, withPartialBranchFlagBK.data(), withPartialBPflagBK.data());
    PlaceAndPropagate(*this, d, BackUp->allBP[d]->abscisse);
    bpmoves::CopyEnergiesAndVectors(*this, *BackUp);
  };
  const bool accepted = moves::MetropolisStep(*this, *BackUp, Eold, propose, energy, touched);
  bpmoves::FinishTiming(p, p.os_BPAbscisseMoveChrono.get(), p.BPAbscisseMoveChrono);
  return accepted ? 1 : 0;
}
