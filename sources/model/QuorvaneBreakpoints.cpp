// The branch tree and the breakpoint structure of the BP model: building the
// branch records from the node tree, placing the initial breakpoints and
// keeping the breakpoint in force at the top and bottom of every branch.

#include <cmath>
#include <iostream>
#include <sstream>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"

// Ties the branch records to the node tree and keeps, in each branch's branchBPs, the breakpoints
// in force along it. Slot 0 holds the breakpoint inherited from above, slots 1 to nbBP the
// branch's own, and slot nbBP + 1 repeats the last of these. SetBP reads branchRoot, so
// SetBranchTree has to run first. It puts the root breakpoint in place, spreads it down the tree
// with propagateBP, then has InitNewRandomBP insert the others one at a time. SetLastBranchBP must
// follow any change to the slots, since the bottom entry is a copy.
void Quorvane::SetBranchTree(AmphiNode* nodes) {
  totalBranchLenght = 0;
  for (int i = 0; i < Nnode; i++) {
    Branch& b = branchTree[i];
    b.indexTipNode = i;
    // The branch points at the node's own length, so a later change of that length is seen here
    // too, while totalBranchLenght is a sum taken now. The node array must stay where it is for as
    // long as the branches are used.
    b.branchLenght = &nodes[i].branchLength;
    totalBranchLenght += nodes[i].branchLength;
    if (nodes[i].up) {
      b.indexTopNode = nodes[i].up->label;
      // A node's label serves as its index in both arrays, which is why tree and branchTree must
      // be numbered alike.
      b.upB = &branchTree[nodes[i].up->label];
    } else {
      b.indexTopNode = -1;
      b.upB = nullptr;
      branchRoot = &b;
    }
    b.leftB = nodes[i].left ? &branchTree[nodes[i].left->label] : nullptr;
    b.rightB = nodes[i].right ? &branchTree[nodes[i].right->label] : nullptr;
  }
}

// Reverse of SetBranchTree for the links only: lengths are left alone, and the node whose branch
// has no upB becomes root.
void Quorvane::SetNodeTopoEqualToBranchTopo() {
  for (int i = 0; i < Nnode; i++) {
    Branch& b = branchTree[i];
    AmphiNode& node = tree[i];
    node.left = b.leftB ? &tree[b.leftB->indexTipNode] : nullptr;
    node.right = b.rightB ? &tree[b.rightB->indexTipNode] : nullptr;
    if (b.upB) {
      node.up = &tree[b.upB->indexTipNode];
    } else {
      node.up = nullptr;
      root = &node;
    }
  }
}

void Quorvane::GiveBPownMatrix(BP* bp) {
  bp->submatrix = std::make_unique<SubMatrix>(mParam);
  // Rates and stationaries go in before ComputeArray, which works from them.
  bp->submatrix->PlugRelativeRates(RefRR.data());
  bp->submatrix->PlugStationaries(bp->stationary.data());
  bp->submatrix->ComputeArray();
}

void Quorvane::SetNewBPstationary(BP* bp) {
  double* stat = bp->stationary.data();
  // With four states an initialised GC ratio takes precedence over InitBPstationaries and fixes
  // the whole composition.
  if (IsInitBPratioGC == Yes && Nstate == 4) {
    if (InitBPratioGC == Uniform)
      bp->BPratioGC = 0.5;
    else if (InitBPratioGC == Random)
      bp->BPratioGC = Random::Uniform();
    else if (InitBPratioGC == Empirical)
      bp->BPratioGC = (RefStationary[1] + RefStationary[2]) / 2;
    // The ratio is shared equally by states 1 and 2 and the remainder by 0 and 3: r = 0.6 gives
    // 0.2, 0.3, 0.3, 0.2, which sums to 1.
    double r = bp->BPratioGC;
    stat[0] = (1 - r) / 2;
    stat[1] = r / 2;
    stat[2] = r / 2;
    stat[3] = (1 - r) / 2;
    return;
  }
  switch (InitBPstationaries) {
    case Empirical:
      for (int k = 0; k < Nstate; k++) stat[k] = RefStationary[k];
      break;
    case Random:
      Random::Dirichlet(stat, statBPhyperParam.data(), BPhyperParamConcentration, Nstate);
      break;
    case Uniform:
      for (int k = 0; k < Nstate; k++) stat[k] = 1.0 / Nstate;
      break;
    case Fixed:
      if (!BPfixedStationary.empty())
        for (int k = 0; k < Nstate; k++) stat[k] = BPfixedStationary[k];
      break;
    default:
      break;
  }
}

namespace {
// Number of breakpoints drawn from the Poisson law of the given mean by
// inversion over the cumulative probabilities of 0..MAXBP-1 breakpoints. A
// draw beyond them (MAXBP or more breakpoints) places the largest number the
// structure holds, MAXBP, and says so.
int DrawBreakpointNumber(double mean) {
  // Each term follows from the one before as p(j) = p(j-1) * mean / j. With mean 2 the cumulative
  // values start 0.135, 0.406, so u = 0.3 returns 1.
  double term = std::exp(-mean);
  double cumulative = term;
  double u = Random::Uniform();
  if (cumulative > u) return 0;
  for (int j = 1; j < MAXBP; j++) {
    term *= mean / j;
    cumulative += term;
    if (cumulative > u) return j;
  }
  std::cerr << "too much breakpoint (constant MAXBP=" << MAXBP << ")\n";
  return MAXBP;
}
}  // namespace

void Quorvane::SetBP(int nbbp) {
  bool onePerBranch = mParam->Dumramodel == Yes || mParam->Kessamodel == Yes;
  if (mParam->Kessamodel == Yes) {
    std::cerr << "using Kessa model\n";
    if (Nstate != 4) {
      std::cerr << "ERROR: cannot use Kessa model with protein data\n";
    } else if (IsInitBPratioGC == No) {
      std::cerr << "Warning: Kessa model without setting BPratioGC, set BPratioGC to Random\n";
      IsInitBPratioGC = Yes;
      InitBPratioGC = Random;
    }
  }
  if (mParam->Dumramodel == Yes) std::cerr << "using Dumra model\n";
  if (onePerBranch && Nnode - 1 > MAXBP) {
    std::ostringstream message;
    message << "ERROR: one breakpoint per branch needs " << Nnode - 1
            << " breakpoints, more than the " << MAXBP << " the model holds\n";
    Fatal(message.str());
  }

  // the root breakpoint
  BP* rootBP = allBP.create(0, this);
  SetNewBPstationary(rootBP);
  rootBP->rank = 0;
  rootBP->indexBranch = branchRoot->indexTipNode;
  rootBP->indexBPall = 0;
  rootBP->abscisse = 0;
  if (IsInitMatrixBP == Yes) GiveBPownMatrix(rootBP);
  // The root breakpoint has rank 0 and sits in slot 0. While the root branch has nbBP 0 the two
  // match, so propagateBP goes on to the children.
  branchRoot->branchBPs[0] = rootBP;
  propagateBP(branchRoot, rootBP);
  SetLastBranchBP();

  if (onePerBranch) {
    nbBP = Nnode - 1;
    int t = 1;
    // Here i only serves to skip the root; t runs from 1 to Nnode - 1 and InitNewRandomBP turns it
    // back into a branch index.
    for (int i = 0; i < Nnode; i++)
      if (&branchTree[i] != branchRoot) InitNewRandomBP(t++);
    return;
  }
  // Only -1 asks for a draw; otherwise the nbBP already held by the state is used.
  if (nbbp == -1) nbBP = DrawBreakpointNumber(HPmeanNbBP);
  if (nbBP < 0 || nbBP > MAXBP) {
    std::ostringstream message;
    message << "ERROR: cannot place " << nbBP << " breakpoints (0 to " << MAXBP << " allowed)\n";
    Fatal(message.str());
  }
  for (int k = 1; k <= nbBP; k++) InitNewRandomBP(k);
}

void Quorvane::InitNewRandomBP(int n) {
  bool onePerBranch = mParam->Dumramodel == Yes || mParam->Kessamodel == Yes;
  BP* bp = allBP.create(n, this);
  int branch;
  // Numbers start at 1 and step over the root: with the root at index 3 of 5, n = 1, 2, 3, 4 gives
  // branches 0, 1, 2, 4.
  if (onePerBranch)
    branch = n > branchRoot->indexTipNode ? n : n - 1;
  else
    branch = chooseRandomBranch();
  if (branch == Nnode) Fatal("error :overflow\n");
  if (branch == root->label) {
    std::ostringstream message;
    message << "error : root was chosen\n"
            << "root index : " << root->label << "\n"
            << " or : " << branchRoot->indexTipNode << "\n"
            << "root length : " << *branchRoot->branchLenght << "\n";
    Fatal(message.str());
  }
  SetNewBPstationary(bp);
  // No breakpoint count equals -1, so a rank still at -1 when propagateBP compares it would stop
  // the spread at this branch. Sorting therefore comes before propagation.
  bp->rank = -1;
  bp->indexBranch = branch;
  bp->indexBPall = n;
  bp->abscisse = onePerBranch ? 0 : Random::Uniform();
  if (IsInitMatrixBP == Yes) GiveBPownMatrix(bp);

  Branch* b = &branchTree[branch];
  b->nbBP++;
  // This overwrites the repeated bottom entry, which SetLastBranchBP rebuilds below.
  b->branchBPs[b->nbBP] = bp;
  b->sortBranchBPs();
  propagateBP(b, bp);
  SetLastBranchBP();
}

// Carries bp down until another breakpoint takes over. On its own branch it goes on only if it is
// the last one: rank 1 of 2 stops at once. On a lower branch it becomes the inherited slot 0, and
// the descent ends there if that branch has breakpoints of its own.
void Quorvane::propagateBP(Branch* b, BP* bp) {
  if (bp->indexBranch == b->indexTipNode) {
    if (bp->rank != b->nbBP) return;
  } else {
    b->branchBPs[0] = bp;
    if (b->nbBP > 0) return;
  }
  if (b->leftB) propagateBP(b->leftB, bp);
  if (b->rightB) propagateBP(b->rightB, bp);
}

// Same walk as propagateBP, which also resets the partial flag of each branch whose slot 0 is
// rewritten. The flag of the branch carrying bp is not touched.
void Quorvane::propagateBPupdatePartialFlag(Branch* b, BP* bp) {
  if (bp->indexBranch == b->indexTipNode) {
    if (bp->rank != b->nbBP) return;
  } else {
    b->branchBPs[0] = bp;
    withPartialBranchFlag[b->indexTipNode] = 0;
    if (b->nbBP > 0) return;
  }
  if (b->leftB) propagateBPupdatePartialFlag(b->leftB, bp);
  if (b->rightB) propagateBPupdatePartialFlag(b->rightB, bp);
}

void Quorvane::SetLastBranchBP() {
  // A branch without breakpoints repeats its inherited one, so slots 0 and 1 are then equal. The
  // slot array needs room for nbBP + 2 entries.
  for (Branch& b : branchTree) b.branchBPs[b.nbBP + 1] = b.branchBPs[b.nbBP];
}
