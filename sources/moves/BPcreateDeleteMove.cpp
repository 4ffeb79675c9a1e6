// The reversible jump between k and k + 1 breakpoints: a birth at a point drawn
// on the tree in proportion to branch length, or the death of a breakpoint
// drawn uniformly. The proposal term counts the choice of the kind, the
// position (branch length over tree length, uniform on the branch), the slot
// of the breakpoint among k + 1 and the density of the new composition.

#include <algorithm>
#include <cmath>
#include <vector>

#include "BreakpointMoveSteps.h"
#include "Fatal.h"
#include "MoveProtocol.h"
#include "Random.h"

namespace {

// Everything the undo of a birth or death puts back in mapped mode.
struct MappedSave {
  moves::MappingBufferSave buffers;
  // the matrix form saves only the rows the step writes (the step adds them);
  // a death's closed slot, whose row went to the end, or -1
  bool rowsByStep = false;
  int closed = -1;
  // the CAT+BP area counts of areas 0..k, row after row (none saved: empty)
  std::vector<int> counts;
};

void SaveMapped(Quorvane& q, int k, MappedSave& save) {
  if (bpmoves::FormOf(q) == bpmoves::MappedForm::Matrix) {
    save.buffers = moves::MappingBufferSave(q, 0, -1);
    save.rowsByStep = true;
    return;
  }
  // rows 0..k, and the row a birth writes as its new area
  save.buffers = moves::MappingBufferSave(q, 0, k < MAXBP ? k + 1 : k);
  if (bpmoves::FormOf(q) != bpmoves::MappedForm::CatBP || q.FULLmappSubCount == nullptr) return;
  const std::vector<int>& width = q.mParam->ZipSize;
  for (int a = 0; a <= k; a++)
    for (int s = 0; s < q.Nsite; s++) save.counts.insert(save.counts.end(), q.FULLmappSubCount[a][s], q.FULLmappSubCount[a][s] + width[s]);
}

// Areas 0..k take their saved counts back (a slot a death closed is made
// again) and the slot a birth opened is released, as before the step.
void RestoreCounts(Quorvane& q, int k, const std::vector<int>& counts) {
  const int* next = counts.data();
  for (int a = 0; a <= k; a++) {
    int** rows = q.FULLmappSubCount.zeroSlot(a, q.mParam->ZipSize.data(), q.Nsite);
    for (int s = 0; s < q.Nsite; s++) {
      std::copy(next, next + q.mParam->ZipSize[s], rows[s]);
      next += q.mParam->ZipSize[s];
    }
  }
  q.FULLmappSubCount.releaseSlotsAbove(k);
}

// The profile products of slots first..to.nbBP, those a birth or a death
// changed (the new slot, or the slots that moved down past the dead one); the
// others are equal in both states.
void CopyCatBPcaches(Quorvane& to, Quorvane& from, int first) {
  if (to.mParam->ModeFastCompute != Yes || to.mParam->BPmodel != Yes) return;
  if (to.CATBPstationary.empty()) to.resizeCATBPstationary();
  if (to.ZipCATBPstationary.empty()) to.createZipCATBPstationary();
  for (int a = first; a <= to.nbBP; a++) {
    to.cloneCATBPstationaryForBP(&from, a);
    to.cloneZipCATBPstationaryForBP(&from, a);
  }
}

}  // namespace

double Quorvane::BPcreateDeleteMove(double delta, int /*N*/, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  const bool mapped = moves::HistoryHeld(*this);
  const int k = nbBP;

  MappedSave save;
  if (mapped) SaveMapped(*this, k, save);
  bool birth = true;
  // the slots as they were, to find the first one a death moved
  std::vector<const BP*> slotHeld(k + 1);
  for (int j = 0; j <= k; j++) slotHeld[j] = allBP[j];
  auto firstChanged = [&] {
    if (birth) return k + 1;
    int j = 0;
    while (j < k && allBP[j] == slotHeld[j]) j++;
    return j;
  };
  const double Eold = mapped ? lastProbaMapping + mLogPrior : logPosterior();
  double P = 0;
  bool usable = true;
  auto propose = [&] {
    totalBranchLenght = 0;
    for (int i = 0; i < Nnode; i++) totalBranchLenght += tree[i].branchLength;
    const double L = totalBranchLenght;
    double pc;
    double pd;
    if (k == 0) {
      pc = 1;
      pd = 0.5;
    } else if (k == MAXBP) {
      birth = false;
      pc = 0.5;
      pd = 1;
    } else if (Random::Uniform() <= 0.5) {
      pc = 0.5;
      pd = k == MAXBP - 1 ? 1 : 0.5;
    } else {
      birth = false;
      pc = k == 1 ? 1 : 0.5;
      pd = 0.5;
    }
    if (!birth) {
      double D = 0;
      double bl = 0;
      P = bpmoves::DeleteBreakpoint(*this, delta, &D, &bl, save.rowsByStep ? &save.buffers : nullptr, &save.closed);
      return std::log(pd) + std::log(L) - std::log(pc) - std::log(static_cast<double>(k)) - std::log(bl) - D;
    }
    P = bpmoves::CreateBreakpoint(*this, delta, &usable, save.rowsByStep ? &save.buffers : nullptr);
    // A birth whose composition could not be drawn or has a zero entry is
    // refused without an energy, the test's uniform number drawn all the
    // same: an infinite term refuses it whatever the energies.
    if (!usable) return HUGE_VAL;
    const BP* bp = allBP[k + 1];
    const Branch& b = branchTree[bp->indexBranch];
    const double bl = *b.branchLenght;
    const double D = bpmoves::BirthCompositionLogDensity(*this, bp, b.branchBPs[bp->rank - 1], delta);
    return std::log(pc) + std::log(static_cast<double>(k + 1)) + std::log(bl) + D - std::log(pd) - std::log(L);
  };
  auto energy = [&] { return usable ? bpmoves::EnergyAfterMove(*this, mapped, P, nullptr) : 0.0; };
  auto touched = [&](Quorvane& to, Quorvane&) {
    if (IsInitPruningWithPartial == Yes) BackUp->BackupWithPartialFlag();
    if (&to == BackUp) {
      if (mapped) {
        lastProbaMapping = -P;
        BackUp->lastProbaMapping = -P;
      }
      if (IsInitPruningWithPartial == Yes) BackUp->CloneWithPartialBUFFER(this, withPartialBranchFlagBK.data(), nullptr);
      (birth ? p.nbAcceptedCreateBP : p.nbAcceptedDeleteBP)++;
      BackUp->totalBranchLenght = totalBranchLenght;
      BackUp->Clone(*this, 1);
      CopyCatBPcaches(*BackUp, *this, firstChanged());
      bpmoves::CopyEnergiesAndVectors(*BackUp, *this);
      return;
    }
    if (IsInitPruningWithPartial == Yes) CloneWithPartialBUFFER(BackUp, withPartialBranchFlagBK.data(), nullptr);
    (birth ? p.nbRefusedCreateBP : p.nbRefusedDeleteBP)++;
    const int first = firstChanged();
    Clone(*BackUp, 1);
    CopyCatBPcaches(*this, *BackUp, first);
    totalBranchLenght = BackUp->totalBranchLenght;
    bpmoves::CopyEnergiesAndVectors(*this, *BackUp);
    if (mapped) {
      if (save.closed >= 0) bpmoves::ReopenAreaGap(*this, save.closed, k);
      save.buffers.Restore();
      if (!save.counts.empty()) RestoreCounts(*this, k, save.counts);
      lastProbaMapping = BackUp->lastProbaMapping;
    }
  };
  const bool accepted = moves::MetropolisStep(*this, *BackUp, Eold, propose, energy, touched);
  p.writeCheckBPcreateDeleteLines();
  return accepted ? 1 : 0;
}
