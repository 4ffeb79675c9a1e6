// Birth of a breakpoint: a point drawn on the tree with probability
// proportional to branch length and a composition drawn for it; in mapped mode
// the change of the history's density it makes, and the rewrite of the
// mapping-density buffers of the two areas it touches (the area above it, which
// it cuts, and its own).

#include <iostream>
#include <sstream>

#include "BreakpointMoveSteps.h"
#include "BreakpointRescore.h"
#include "Fatal.h"
#include "MoveProtocol.h"
#include "Random.h"

namespace bpmoves {

void FinishTiming(MCParameters& p, std::ofstream* os, Chrono& timer) {
  if (p.doChrono != 1) return;
  if (p.ChainName != "noChainName") {
    p.writeChronoLine(os, timer);
  } else {
    timer.Stop();
    ++timer;
  }
}

namespace {

int DrawBirthBranch(Quorvane& q) {
  const int b = q.chooseRandomBranch();
  if (b == q.Nnode) Fatal("Create bP error: random don't choose a valid branch index\n");
  if (b == q.root->label) {
    std::ostringstream message;
    message << "error : root was chosen\n"
            << "root index : " << q.root->label << "\n"
            << " or : " << q.branchRoot->indexTipNode << "\n"
            << "root length : " << q.tree[b].branchLength << "\n";
    Fatal(message.str());
  }
  return b;
}

// The breakpoint in force just above abscissa a on branch b (whose list does
// not hold the new breakpoint yet).
BP* AreaAbove(const Branch& b, double a) {
  for (int r = b.nbBP; r >= 1; r--)
    if (b.branchBPs[r]->abscisse < a) return b.branchBPs[r];
  return b.branchBPs[0];
}

// The profile products of the area a birth adds; the others keep theirs (no
// composition changed). The first products of a state are made in full.
void RefreshBornArea(Quorvane& q, int slot) {
  if (q.mParam->ModeFastCompute != Yes || q.mParam->BPmodel != Yes) return;
  if (q.ZipCATBPstationary.empty() || q.CATBPstationary.empty()) {
    RefreshCatBPcaches(q);
    return;
  }
  q.updateCATBPstationaryForBP(slot);
  q.updateZipCATBPstationaryForBP(slot);
}

}  // namespace

BirthPlace InsertBirth(Quorvane& q, double concentration, bool* usable) {
  MCParameters& p = *q.mParam;
  if (p.doChrono == 1) p.BPcreateChrono.Start();
  const bool mapped = moves::HistoryHeld(q);
  const int b = DrawBirthBranch(q);
  Branch& branch = q.branchTree[b];

  q.nbBP++;
  if (q.allBP[q.nbBP] != nullptr) {
    std::cerr << "ERROR in Quorvane::createBP, breakpoint already allocated, should be equal to NULL\n";
    std::cerr.flush();
    FatalExit();
  }
  BP* bp = q.allBP.create(q.nbBP, &q);
  const int slot = q.nbBP;
  // The new breakpoint is not part of the tree while its composition is drawn.
  q.nbBP--;

  // A composition centred on the breakpoint above needs the position first.
  const bool markov0 = p.MarkovOrder == 0 || (q.IsInitBPratioGC == Yes && q.Nstate == 4);
  bool drawn = true;
  double a;
  if (markov0) {
    drawn = DrawBirthComposition(q, bp, nullptr, concentration);
    a = Random::Uniform();
  } else {
    a = Random::Uniform();
    drawn = DrawBirthComposition(q, bp, AreaAbove(branch, a), concentration);
  }
  *usable = drawn && !HasZeroEntry(bp->stationary);
  if (q.IsInitMatrixBP == Yes && *usable) q.GiveBPownMatrix(bp);
  const int up = AreaAbove(branch, a)->indexBPall;

  q.nbBP++;
  bp->rank = -1;
  bp->indexBranch = b;
  bp->indexBPall = slot;
  bp->abscisse = a;
  branch.nbBP++;
  branch.branchBPs[branch.nbBP] = bp;
  branch.sortBranchBPs();

  if (q.IsInitPruningWithPartial == Yes) {
    q.withPartialBPbuf[slot].assign(q.Nsite, q.StoredVectorWidth(), 0.0);
    q.updateWithPartialFlagToRoot(&branch);
    if (bp->rank == branch.nbBP)
      q.propagateBPupdatePartialFlag(&branch, bp);
    else
      q.propagateBP(&branch, bp);
    q.BackupWithPartialFlag();
  } else {
    q.propagateBP(&branch, bp);
  }
  q.SetLastBranchBP();

  // the CAT+BP likelihood and the compressed mapping density read the profile
  // products of the new area (the matrix density reads the new matrix)
  if (*usable && !(mapped && FormOf(q) == MappedForm::Matrix)) RefreshBornArea(q, slot);
  FinishTiming(p, p.os_BPcreateChrono.get(), p.BPcreateChrono);
  return {slot, b, up};
}

void ReadBirth(const Quorvane& q, const BirthPlace& place, BranchChange& change) {
  const BP* born = q.allBP[place.slot];
  const Branch& branch = q.branchTree[place.branch];
  change.before.Read(branch, born);
  change.after.Read(branch, nullptr);
  change.to = branch.branchBPs[branch.nbBP];
  change.from = change.to == born ? branch.branchBPs[branch.nbBP - 1] : change.to;
}

double WriteBirthAreas(Quorvane& q, const BirthPlace& place, const BranchChange& change) {
  switch (FormOf(q)) {
    case MappedForm::Matrix: {
      // the new slot's row may hold the terms of an earlier breakpoint of that slot
      double* row = q.FULLmappSiteAndBPProba[place.slot];
      for (int s = 0; s < q.Nsite; s++) row[s] = 0;
      q.FULLmappBPProba[place.slot] = 0;
      change.Write(q, nullptr);
      return MappingTotal(q);
    }
    case MappedForm::CatBP:
      q.updateFULLmappSubCountForBP(place.up);
      q.updateFULLmappSubCountForBP(place.slot);
      return q.FULLzipCATBPprobaMappingWithBuffForBP(place.up, place.slot);
    case MappedForm::None: break;
  }
  UnavailableMappedModel("createBP");
}

double CreateBreakpoint(Quorvane& q, double concentration, bool* usable) {
  const BirthPlace place = InsertBirth(q, concentration, usable);
  // an unusable birth is refused by the caller, the buffers left as they were
  if (!*usable || !moves::HistoryHeld(q)) return 0;
  BranchChange change;
  ReadBirth(q, place, change);
  return WriteBirthAreas(q, place, change);
}

}  // namespace bpmoves

double Quorvane::createBP() {
  bool usable = false;
  return bpmoves::CreateBreakpoint(*this, BPhyperParamConcentration, &usable);
}
