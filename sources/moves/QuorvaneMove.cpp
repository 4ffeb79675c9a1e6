// The move dispatcher: a schedule entry's move type selects its row of the
// move table (MoveTypes.h), whose move runs on this state (the working state)
// with `copy` as its backup, once its values pass the row's rules.
//
// Under the topology model switch the moves that change one tree's lengths or
// breakpoints run first on the second tree (both states swap their trees and
// the switch weight flips, so the blended energy is the same function of the
// two trees) and then on the first; the second result is returned.

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveTypes.h"
#include "Quorvane.h"

namespace {

void SwapTrees(Quorvane& self, Quorvane* copy) {
  MCParameters& p = *self.mParam;
  self.SwapTree();
  copy->SwapTree();
  p.TOPOModelSwitch = 1 - p.TOPOModelSwitch;
}

}  // namespace

double Quorvane::Move(MoveType moveType, double delta, int N, Quorvane* copy) {
  // rows of moves that this build does not provide, and the back entry
  if (moveType < 0 || moveType >= back) Fatal("error  : move deprecated\n");
  const MoveTypeRow& row = MoveTypeRowOf(moveType);
  const std::string refusal = MoveValueRefusal(row, *this, delta, N);
  if (!refusal.empty()) Fatal("error in move schedule: move " + std::string(row.name) + ": " + refusal + "\n");
  if (row.bothTrees && mParam->MSMode == TOPO) {
    SwapTrees(*this, copy);
    row.run(*this, delta, N, copy);
    SwapTrees(*this, copy);
  }
  return row.run(*this, delta, N, copy);
}
