// The move dispatcher: a schedule entry's move type selects the move, which
// runs on this state (the working state) with `copy` as its backup.
//
// Under the topology model switch the moves that change one tree's lengths or
// breakpoints run first on the second tree (both states swap their trees and
// the switch weight flips, so the blended energy is the same function of the
// two trees) and then on the first; the second result is returned.

#include <iostream>

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveArguments.h"
#include "Quorvane.h"

namespace {

// Rows of moves that this build does not provide.
[[noreturn]] double MoveDeprecated() { Fatal("error  : move deprecated\n"); }

// Runs `move` on the second tree, then on the first, under the topology
// switch; once otherwise.
template <class Move>
double OnBothTrees(Quorvane& self, Quorvane* copy, Move move) {
  MCParameters& p = *self.mParam;
  if (p.MSMode == TOPO) {
    self.SwapTree();
    copy->SwapTree();
    p.TOPOModelSwitch = 1 - p.TOPOModelSwitch;
    move();
    self.SwapTree();
    copy->SwapTree();
    p.TOPOModelSwitch = 1 - p.TOPOModelSwitch;
  }
  return move();
}

}  // namespace

double Quorvane::Move(MoveType moveType, double delta, int N, Quorvane* copy) {
  moves::CheckMoveArguments(*this, moveType, delta, N);
  switch (moveType) {
    case Global: return globalMove(delta, copy);
    case Local: return localMove(delta, copy);
    case NodeSliding: return nodeSlidingMove(delta, copy);
    case TreeLength: return TreeLengthMove(delta, copy);
    case OneBranchLength: return OnBothTrees(*this, copy, [&] { return OneBranchMove(delta, copy); });
    case AllBranchLength: return OnBothTrees(*this, copy, [&] { return AllBranchMove(delta, copy); });
    case DirRate: return dirRateMove(delta, N, copy);
    case Rate: return RateMove(delta, N, copy);
    case Gamma: return gammaMove(delta, copy);
    case Pconst: return pconstMove(delta, copy);
    case RefStationaryM: return refStationaryMove(delta, N, copy);
    case RefStatCenterM: return refStatCenterMove(delta, N, copy);
    case RefStatAlphaM: return refStatAlphaMove(delta, copy);
    case ModeStationary: return modeStationaryMove(delta, N, copy);
    case ModeStatCenterM: return modeStatCenterMove(delta, N, copy);
    case ModeStatAlphaM: return modeStatAlphaMove(delta, copy);
    case ModeRelativeRate: return modeRelRateMove(delta, N, copy);
    case SwitchMode: return switchModeMove(copy);
    case Alpha: return alphaMove(delta, copy);
    case RefRelativeRate: return refRelRateMove(delta, N, copy);
    case BPcreateDelete: return OnBothTrees(*this, copy, [&] { return BPcreateDeleteMove(delta, N, copy); });
    case BPmoveAbscisse: return OnBothTrees(*this, copy, [&] { return BPAbscisseMove(delta, N, copy); });
    case BPmoveStationary: return OnBothTrees(*this, copy, [&] { return BPstationaryMove(delta, N, copy); });
    case beforeRoot: return OnBothTrees(*this, copy, [&] { return BPbeforeRootMove(delta, N, copy); });
    case BPmoveHPVector: return BPhyperParamVectorMove(delta, N, copy);
    case BPmoveHPConcentration: return BPhyperParamConcentrationMove(delta, N, copy);
    case BPmoveBetaModeBP: return BPbetaModeBPMove(delta, N, copy);
    case MeanLengthHP: return meanLengthMove(delta, copy);
    case BPnodeSliding: return BPnodeSlidingMove(delta, N, copy);
    case BPspr: return BPsprMove(delta, N, copy);
    case BProot: return BProotMove(delta, N, copy);
    case BProotSliding: return BProotSlidingMove(delta, N, copy);
    case HPmeanNBBP: return HPmeanNbBPMove(delta, copy);
    default: return MoveDeprecated();
  }
}
