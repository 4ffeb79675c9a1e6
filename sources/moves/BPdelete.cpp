// Death of a breakpoint: one breakpoint drawn uniformly is removed, the slots
// above it move down by one, and, in mapped mode, the area above it takes its
// area back in the mapping-density buffers.

#include <utility>

#include "BreakpointMoveSteps.h"
#include "Fatal.h"
#include "MoveProtocol.h"
#include "Random.h"

namespace {

void RemoveMatrixAreas(Quorvane& q, int d, int u, int b, double& T) {
  T = -q.lastProbaMapping;
  double upsum = 0;
  double* upSite = q.FULLMatrixProbaMappingForBP(u, b, upsum);
  q.FULLmappBPProba[u] -= upsum;
  T -= upsum;
  T -= q.FULLmappBPProba[d];
  for (int s = 0; s < q.Nsite; s++) {
    q.FULLmappSiteAndBPProba[u][s] -= upSite[s];
    q.FULLmappSiteProba[s] -= upSite[s];
    q.FULLmappSiteProba[s] -= q.FULLmappSiteAndBPProba[d][s];
  }
  delete[] upSite;
  q.closeAreaGap(d, q.nbBP);
}

void MergeCatBPareas(Quorvane& q, int d, int u) {
  for (int s = 0; s < q.Nsite; s++) q.FULLmappSiteAndBPProba[u][s] += q.FULLmappSiteAndBPProba[d][s];
  q.closeAreaGap(d, q.nbBP);
}

// Slots d+1..nbBP move down by one; breakpoint d is destroyed.
void ReleaseSlot(Quorvane& q, int d) {
  q.allBP.release(d);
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
}

// The profile products follow the slots down past the dead breakpoint d (no
// composition changed, so the area that takes d's back keeps its own). The
// first products of a state are made in full.
void ShiftCatBPcachesDown(Quorvane& q, int d, int last) {
  if (q.mParam->ModeFastCompute != Yes || q.mParam->BPmodel != Yes) return;
  if (q.ZipCATBPstationary.empty() || q.CATBPstationary.empty()) {
    bpmoves::RefreshCatBPcaches(q);
    return;
  }
  for (int j = d; j < last; j++) {
    std::swap(q.CATBPstationary[j], q.CATBPstationary[j + 1]);
    std::swap(q.ZipCATBPstationary[j], q.ZipCATBPstationary[j + 1]);
  }
}

}  // namespace

namespace bpmoves {

double DeleteBreakpoint(Quorvane& q, double delta, double* density, double* bl, moves::MappingBufferSave* saved,
                        int* closed) {
  MCParameters& p = *q.mParam;
  if (p.doChrono == 1) p.BPdeleteChrono.Start();
  const bool mapped = moves::HistoryHeld(q);
  const MappedForm form = FormOf(q);

  const int d = static_cast<int>(Random::Uniform() * q.nbBP) + 1;
  BP* dying = q.allBP[d];
  Branch& branch = q.branchTree[dying->indexBranch];
  const int b = branch.indexTipNode;
  const int r = dying->rank;
  *bl = *branch.branchLenght;
  int u = branch.branchBPs[r - 1]->indexBPall;

  double T = 0;
  if (mapped) {
    switch (form) {
      case MappedForm::Matrix:
        if (saved != nullptr) saved->SaveArea(u);
        if (closed != nullptr) *closed = d;
        RemoveMatrixAreas(q, d, u, b, T);
        break;
      case MappedForm::CatBP: MergeCatBPareas(q, d, u); break;
      case MappedForm::None: UnavailableMappedModel("deleteBP");
    }
    if (u > d) u--;
  }

  *density = BirthCompositionLogDensity(q, dying, branch.branchBPs[r - 1], delta);

  ReleaseSlot(q, d);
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

  double result = 0;
  if (mapped) {
    if (form == MappedForm::Matrix) {
      double upsum = 0;
      double* upSite = q.FULLMatrixProbaMappingForBPfromBranch(u, b, upsum);
      AddAreaDensity(q, u, upSite, upsum, +1, T);
      delete[] upSite;
      result = T;
    } else {
      ShiftCatBPcachesDown(q, d, q.nbBP + 1);
      q.updateFULLmappSubCountForBP(u);
      result = q.FULLzipCATBPprobaMappingWithBuffForBP(u);
    }
  } else {
    ShiftCatBPcachesDown(q, d, q.nbBP + 1);
  }
  FinishTiming(p, p.os_BPdeleteChrono.get(), p.BPdeleteChrono);
  return result;
}

void ReopenAreaGap(Quorvane& q, int d, int last) {
  double** rows = q.FULLmappSiteAndBPProba;
  double* const freedRow = rows[last];
  const double freedSum = q.FULLmappBPProba[last];
  for (int j = last; j > d; j--) {
    rows[j] = rows[j - 1];
    q.FULLmappBPProba[j] = q.FULLmappBPProba[j - 1];
  }
  rows[d] = freedRow;
  q.FULLmappBPProba[d] = freedSum;
}

}  // namespace bpmoves

double Quorvane::deleteBP(double delta, double* density, double* bl) {
  return bpmoves::DeleteBreakpoint(*this, delta, density, bl);
}
