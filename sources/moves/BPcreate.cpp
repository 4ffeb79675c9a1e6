// Birth of a breakpoint: a point drawn on the tree with probability
// proportional to branch length, a composition drawn for it, and, in mapped
// mode, the mapping-density buffers of the two areas it touches brought up to
// date (the area above it, which it cuts, and its own).

#include <iostream>
#include <sstream>

#include "BreakpointMoveSteps.h"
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

double CreateBreakpoint(Quorvane& q, double concentration, bool* usable, moves::MappingBufferSave* saved) {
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
  // The new breakpoint is not part of the tree while the area receiving it is measured.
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

  const MappedForm form = FormOf(q);
  const int u = AreaAbove(branch, a)->indexBPall;
  double T = 0;
  if (mapped && *usable && form == MappedForm::Matrix) {
    if (saved != nullptr) {
      saved->SaveArea(u);
      saved->SaveArea(slot);
    }
    T = -q.lastProbaMapping;
    double sum = 0;
    double* perSite = q.FULLMatrixProbaMappingForBPfromBranch(u, b, sum);
    AddAreaDensity(q, u, perSite, sum, -1, T);
    delete[] perSite;
  }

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

  double result = 0;
  if (!*usable) {
    // refused by the caller; the caches are left for the undo
  } else if (mapped) {
    switch (form) {
      case MappedForm::Matrix: {
        double newsum = 0;
        double upsum = 0;
        double* newSite = q.FULLMatrixProbaMappingForBPfromBranch(slot, b, newsum);
        double* upSite = q.FULLMatrixProbaMappingForBP(u, b, upsum);
        q.FULLmappBPProba[u] += upsum;
        T += upsum;
        q.FULLmappBPProba[slot] = newsum;
        T += newsum;
        for (int s = 0; s < q.Nsite; s++) {
          q.FULLmappSiteProba[s] += upSite[s];
          q.FULLmappSiteAndBPProba[u][s] += upSite[s];
          q.FULLmappSiteProba[s] += newSite[s];
          q.FULLmappSiteAndBPProba[slot][s] = newSite[s];
        }
        delete[] newSite;
        delete[] upSite;
        result = T;
        break;
      }
      case MappedForm::CatBP: {
        RefreshBornArea(q, slot);
        const int up = branch.branchBPs[bp->rank - 1]->indexBPall;
        q.updateFULLmappSubCountForBP(up);
        q.updateFULLmappSubCountForBP(slot);
        result = q.FULLzipCATBPprobaMappingWithBuffForBP(up, slot);
        break;
      }
      case MappedForm::None:
        UnavailableMappedModel("createBP");
    }
  } else {
    // the unmapped likelihood of the CAT+BP model reads the profile products
    RefreshBornArea(q, slot);
  }
  FinishTiming(p, p.os_BPcreateChrono.get(), p.BPcreateChrono);
  return result;
}

}  // namespace bpmoves

double Quorvane::createBP() {
  bool usable = false;
  return bpmoves::CreateBreakpoint(*this, BPhyperParamConcentration, &usable);
}
