// Death of a breakpoint: one breakpoint drawn uniformly is removed and the slots
// above it move down by one; in mapped mode the change of the history's density
// it makes, and the rewrite of the mapping-density buffers in which the area
// above it takes its area back.

#include <memory>
#include <utility>

#include "BreakpointMoveSteps.h"
#include "BreakpointRescore.h"
#include "Fatal.h"
#include "MoveProtocol.h"
#include "Random.h"

namespace {

// Slots d+1..nbBP move down by one; breakpoint d leaves its slot, handed to the caller.
std::unique_ptr<BP> ReleaseSlot(Quorvane& q, int d) {
  std::unique_ptr<BP> dead = q.allBP.take(d);
  for (int j = d; j < q.nbBP; j++) {
    q.allBP.put(j, q.allBP.take(j + 1));
    q.allBP[j]->indexBPall--;
  }
  if (q.IsInitPruningWithPartial == Yes) {
    for (int j = d; j < q.nbBP; j++) {
      q.withPartialBPbuf[j] = std::move(q.withPartialBPbuf[j + 1]);
      q.withPartialBPflag[j] = q.withPartialBPflag[j + 1];
    }
    q.withPartialBPbuf[q.nbBP].clear();
  }
  return dead;
}

// The profile products follow the slots down past the dead breakpoint d (no
// composition changed, so the area that takes d's back keeps its own). The
// first products of a state are made in full.
// Returns whether they were moved (and not made anew).
bool ShiftCatBPcachesDown(Quorvane& q, int d, int last) {
  if (q.mParam->ModeFastCompute != Yes || q.mParam->BPmodel != Yes) return false;
  if (q.ZipCATBPstationary.empty() || q.CATBPstationary.empty()) {
    bpmoves::RefreshCatBPcaches(q);
    return false;
  }
  for (int j = d; j < last; j++) {
    std::swap(q.CATBPstationary[j], q.CATBPstationary[j + 1]);
    std::swap(q.ZipCATBPstationary[j], q.ZipCATBPstationary[j + 1]);
  }
  return true;
}

}  // namespace

namespace bpmoves {

int DrawDeath(Quorvane& q) { return static_cast<int>(Random::Uniform() * q.nbBP) + 1; }

void ReadDeath(const Quorvane& q, int d, BranchChange& change) {
  const BP* dying = q.allBP[d];
  const Branch& branch = q.branchTree[dying->indexBranch];
  change.before.Read(branch, nullptr);
  change.after.Read(branch, dying);
  change.from = branch.branchBPs[branch.nbBP];
  change.to = change.from == dying ? branch.branchBPs[dying->rank - 1] : change.from;
}

DeathPlace RemoveBreakpoint(Quorvane& q, int d, double concentration, double* density, double* bl) {
  MCParameters& p = *q.mParam;
  if (p.doChrono == 1) p.BPdeleteChrono.Start();
  BP* dying = q.allBP[d];
  Branch& branch = q.branchTree[dying->indexBranch];
  const int r = dying->rank;
  *bl = *branch.branchLenght;
  int u = branch.branchBPs[r - 1]->indexBPall;
  if (u > d) u--;

  *density = BirthCompositionLogDensity(q, dying, branch.branchBPs[r - 1], concentration);

  const int last = q.nbBP;
  std::unique_ptr<BP> dead = ReleaseSlot(q, d);
  const int count = branch.nbBP;
  for (int j = r; j < count; j++) branch.branchBPs[j] = branch.branchBPs[j + 1];
  branch.branchBPs[count] = nullptr;
  q.nbBP--;
  branch.sortBranchBPs();
  branch.nbBP--;
  // the old bottom copy would be left pointing at the destroyed breakpoint
  branch.branchBPs[branch.nbBP + 2] = nullptr;

  BP* bottom = branch.branchBPs[branch.nbBP];
  if (q.IsInitPruningWithPartial == Yes) {
    q.updateWithPartialFlagToRoot(&branch);
    q.propagateBPupdatePartialFlag(&branch, bottom);
    q.BackupWithPartialFlag();
  } else {
    q.propagateBP(&branch, bottom);
  }
  q.SetLastBranchBP();
  const bool shifted = ShiftCatBPcachesDown(q, d, q.nbBP + 1);
  FinishTiming(p, p.os_BPdeleteChrono.get(), p.BPdeleteChrono);
  DeathPlace place;
  place.d = d;
  place.up = u;
  place.last = last;
  place.shifted = shifted;
  place.dead = std::move(dead);
  return place;
}

double WriteDeathAreas(Quorvane& q, const DeathPlace& place, const BranchChange& change) {
  const MappedForm form = FormOf(q);
  if (form == MappedForm::None) UnavailableMappedModel("deleteBP");
  const double* dead = q.FULLmappSiteAndBPProba[place.d];
  for (int s = 0; s < q.Nsite; s++) q.FULLmappSiteProba[s] -= dead[s];
  q.closeAreaGap(place.d, place.last);
  if (form == MappedForm::Matrix) {
    change.Write(q, place.dead.get());
    return MappingTotal(q);
  }
  q.updateFULLmappSubCountForBP(place.up);
  return q.FULLzipCATBPprobaMappingWithBuffForBP(place.up);
}

void PutBackSlots(Quorvane& q, DeathPlace& place) {
  for (int j = place.last - 1; j >= place.d; j--) q.allBP.put(j + 1, q.allBP.take(j));
  q.allBP.put(place.d, std::move(place.dead));
  if (!place.shifted) return;
  for (int j = place.last - 1; j >= place.d; j--) {
    std::swap(q.CATBPstationary[j], q.CATBPstationary[j + 1]);
    std::swap(q.ZipCATBPstationary[j], q.ZipCATBPstationary[j + 1]);
  }
}

double DeleteBreakpoint(Quorvane& q, double concentration, double* density, double* bl) {
  const bool mapped = moves::HistoryHeld(q);
  if (mapped && FormOf(q) == MappedForm::None) UnavailableMappedModel("deleteBP");
  const int d = DrawDeath(q);
  BranchChange change;
  if (mapped) ReadDeath(q, d, change);
  const DeathPlace place = RemoveBreakpoint(q, d, concentration, density, bl);
  return mapped ? WriteDeathAreas(q, place, change) : 0;
}

}  // namespace bpmoves

double Quorvane::deleteBP(double delta, double* density, double* bl) {
  return bpmoves::DeleteBreakpoint(*this, delta, density, bl);
}
