/*
 * Sizes the per-state vectors of branches and breakpoints from Nstate, and keeps a branch's own
 * breakpoints ordered from its top. Branches only point at breakpoints that the slots own, so
 * sorting moves pointers and rewrites ranks without freeing a breakpoint.
 */
#include "BPmodel.h"

#include "MCParameters.h"
#include "Quorvane.h"
#include "SubMatrix.h"

// Forgets the listed breakpoints without freeing them; the tree links and branchLenght keep their
// values.
void Branch::initBranch(MCParameters* param) {
  Nstate = param->Nstate;
  Alphabet = param->Alphabet;
  mParam = param;
  nbBP = 0;
  branchBPs.fill(nullptr);
  partialL.assign(Nstate, 0.0);
}

void Branch::sortBranchBPs() {
  if (nbBP <= 0) return;
  if (nbBP == 1) {
    if (branchBPs[1]) branchBPs[1]->rank = 1;
    return;
  }
  // Selection sort over a work list; the comparison "minimum >= entry" makes
  // the entry scanned last win among equal abscisses. Nulls end up last.
  std::vector<BP*> work(branchBPs.begin() + 1, branchBPs.begin() + 1 + nbBP);
  // Start value no smaller than any abscisse: 0.2 and 0.7 give 1.2 + 1.7 = 2.9.
  double bound = 0;
  for (BP* bp : work)
    if (bp) bound += 1 + bp->abscisse;
  for (int p = 1; p <= nbBP; p++) {
    double minimum = bound;
    int found = -1;
    for (int i = 0; i < nbBP; i++) {
      if (work[i] && minimum >= work[i]->abscisse) {
        minimum = work[i]->abscisse;
        found = i;
      }
    }
    if (found < 0) {
      branchBPs[p] = nullptr;
    } else {
      branchBPs[p] = work[found];
      work[found]->rank = p;
      // Emptied so that later passes cannot pick it again.
      work[found] = nullptr;
    }
  }
}

BP::BP() = default;

BP::BP(Quorvane* state) { initBP(state); }

// Defined here because unique_ptr needs the complete SubMatrix type to delete it.
BP::~BP() = default;

void BP::initBP(Quorvane* state) {
  Nstate = state->Nstate;
  Alphabet = state->Alphabet;
  stationary.assign(Nstate, 0.0);
  partialL.assign(Nstate, 0.0);
  submatrix.reset();
  BPratioGC = 0.5;
}

BP* BPslots::create(int k, Quorvane* state) {
  // Pointers to the slot's former breakpoint, including those in a branch's list, dangle after
  // this.
  slot[k] = std::make_unique<BP>(state);
  return slot[k].get();
}
