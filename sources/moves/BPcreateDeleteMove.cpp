// The reversible jump between k and k + 1 breakpoints: a birth at a point drawn
// on the tree in proportion to branch length, or the death of a breakpoint
// drawn uniformly. The proposal term counts the choice of the kind, the
// position (branch length over tree length, uniform on the branch), the slot
// of the breakpoint among k + 1 and the density of the new composition.

#include <cmath>

#include "BreakpointMoveSteps.h"
#include "QuorvaneBreakpointCopy.h"
#include "Fatal.h"
#include "MoveProtocol.h"
#include "Random.h"

namespace {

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

  bool birth = true;
  bpmoves::BirthPlace born;
  bpmoves::DeathPlace died;
  bpmoves::BranchChange change;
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
    if (mapped && bpmoves::FormOf(*this) == bpmoves::MappedForm::None)
      bpmoves::UnavailableMappedModel(birth ? "createBP" : "deleteBP");
    // With a history held the move is scored from the history's events on the
    // breakpoint's branch; the buffers are rewritten only if it is accepted.
    if (!birth) {
      double D = 0;
      double bl = 0;
      const int d = bpmoves::DrawDeath(*this);
      if (mapped) {
        bpmoves::ReadDeath(*this, d, change);
        P = -lastProbaMapping + change.Score(*this);
      }
      died = bpmoves::RemoveBreakpoint(*this, d, delta, &D, &bl);
      return std::log(pd) + std::log(L) - std::log(pc) - std::log(static_cast<double>(k)) - std::log(bl) - D;
    }
    born = bpmoves::InsertBirth(*this, delta, &usable);
    // A birth whose composition could not be drawn or has a zero entry is
    // refused without an energy, the test's uniform number drawn all the
    // same: an infinite term refuses it whatever the energies.
    if (!usable) return HUGE_VAL;
    if (mapped) {
      bpmoves::ReadBirth(*this, born, change);
      P = -lastProbaMapping + change.Score(*this);
    }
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
        if (birth)
          bpmoves::WriteBirthAreas(*this, born, change);
        else
          bpmoves::WriteDeathAreas(*this, died, change);
        lastProbaMapping = -P;
        BackUp->lastProbaMapping = -P;
      }
      if (IsInitPruningWithPartial == Yes) BackUp->CloneWithPartialBUFFER(this, withPartialBranchFlagBK.data(), nullptr);
      (birth ? p.nbAcceptedCreateBP : p.nbAcceptedDeleteBP)++;
      BackUp->totalBranchLenght = totalBranchLenght;
      BackUp->Clone(*this, 1);
      CopyCatBPcaches(*BackUp, *this, birth ? k + 1 : died.d);
      bpmoves::CopyEnergiesAndVectors(*BackUp, *this);
      return;
    }
    if (IsInitPruningWithPartial == Yes) CloneWithPartialBUFFER(BackUp, withPartialBranchFlagBK.data(), nullptr);
    (birth ? p.nbRefusedCreateBP : p.nbRefusedDeleteBP)++;
    // Every breakpoint object is put back in its slot (a born one is freed by
    // the copy), so the links, ranks and compositions are copied back without
    // the matrices, none of which changed; a mapped move touched no partial
    // vector.
    if (!birth) bpmoves::PutBackSlots(*this, died);
    if (!mapped) CloneLogProbs(BackUp);
    CopyBreakpointStructure(*this, *BackUp, true, false);
    // profile products made anew for the smaller structure are made again
    if (!birth && !died.shifted) CopyCatBPcaches(*this, *BackUp, died.d);
    totalBranchLenght = BackUp->totalBranchLenght;
    bpmoves::CopyEnergiesAndVectors(*this, *BackUp);
    if (mapped) lastProbaMapping = BackUp->lastProbaMapping;
  };
  const bool accepted = moves::MetropolisStep(*this, *BackUp, Eold, propose, energy, touched);
  p.writeCheckBPcreateDeleteLines();
  return accepted ? 1 : 0;
}
