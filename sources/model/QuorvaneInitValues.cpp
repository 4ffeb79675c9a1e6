// Initial values: after the state section of an init file, every part of the
// state that the section did not give gets a value by the mode stored for it.

#include <cmath>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include "Constants.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

namespace {
// A failure while initialising: the message, then the failure of the init-file
// reading it runs in.
[[noreturn]] void InitialiseFailure(const std::string& message) {
  // Unlike the failures of the keyword readers, this one carries no file name, as it runs after
  // the section has been read.
  Fatal(message + "InitFile processing failed\n");
}

// Redraws of a MultiGamma composition before the prior is taken as unusable.
const long MaxMultiGammaDraws = 1000000;

// A composition drawn uniformly over the simplex (a flat Dirichlet).
void DrawFlatComposition(double* stat, int nstate) {
  const std::vector<double> ones(nstate, 1.0);
  Random::Dirichlet(stat, ones.data(), 1.0, nstate);
}

// True when the schedule holds a move that walks the node tree from a root
// with leaf 0 as a child (the global move puts the root there, but its
// rejection keeps the tree as it was).
bool ScheduleMovesTheNodeTree(const MCParameters& p) {
  for (int k = 0; k < p.MoveTypeNumber; k++) {
    const MoveType m = p.MoveTypeArray[k];
    if (m == Global || m == Local || m == NodeSliding) return true;
  }
  return false;
}
}  // namespace

// A start tree, random or read, may be rooted anywhere; the node-tree moves
// need leaf 0 beside the root, so the tree is rerooted there once, before the
// branch tree is built from it. The unrooted tree and its lengths stay the same.
void Quorvane::RootBesideLeafZeroForNodeTreeMoves() {
  if (!ScheduleMovesTheNodeTree(*mParam)) return;
  // The lambda reads root and tree when it is called, so the same code serves the second tree once
  // SwapTree has made that one current.
  const auto reroot = [this] {
    // A tree that already has leaf 0 on either side of the root is left as it stands.
    if (root->left != &tree[0] && root->right != &tree[0]) rootAt0();
  };
  reroot();
  if (mParam->MSMode == TOPO && IsInitTree2 == Yes) {
    SwapTree();
    reroot();
    SwapTree();
  }
}

// A part is filled only while its flag is No, and the flag is then set, so a second call does not
// redraw it. The order follows what each step reads: the tree before its lengths, gamma before the
// rates, Nmode before the mode compositions and affiliations, centres and concentrations before
// the compositions drawn from them, and the reference composition before the breakpoint parameters
// that may copy it.
void Quorvane::Initialise() {
  if (IsInitTree == No) SetTree(InitTree);
  IsInitTree = Yes;
  if (IsInitBranchLength == No) SetBranchLengths(InitBranchLength);
  IsInitBranchLength = Yes;
  // Placed after the lengths are settled and before SetBranchTree, so the branches are built from
  // the final root.
  RootBesideLeafZeroForNodeTreeMoves();
  if (IsInitGamma == No) SetGamma(InitGamma);
  IsInitGamma = Yes;
  if (IsInitPconst == No) SetPconst(InitPconst);
  IsInitPconst = Yes;
  if (IsInitAlpha == No) SetAlpha(InitAlpha);
  IsInitAlpha = Yes;
  if (IsInitNmode == No) SetNmode(InitNmode);
  IsInitNmode = Yes;
  if (IsInitRate == No) SetRates(InitRate);
  IsInitRate = Yes;
  if (IsInitRefRR == No) SetRelativeRates(RefRR.data(), InitRefRR);
  IsInitRefRR = Yes;
  if (IsInitRefStatCenter == No) SetStationaries(RefStatCenter.data(), InitRefStatCenter);
  IsInitRefStatCenter = Yes;
  if (IsInitRefStatAlpha == No) SetRefStatAlpha(InitRefStatAlpha);
  IsInitRefStatAlpha = Yes;
  if (IsInitRefStat == No) {
    // Random here means a draw from the prior around the centre, whereas SetStationaries would
    // take Random as a flat draw and ignore the prior.
    if (InitRefStat == Random)
      MakeRandomStationaries(RefStationary.data(), mParam->RefStatPrior, RefStatCenter.data(), RefStatAlpha);
    else
      SetStationaries(RefStationary.data(), InitRefStat);
  }
  IsInitRefStat = Yes;
  if (IsInitModeRR == No) SetRelativeRates(ModeRR.data(), InitModeRR);
  IsInitModeRR = Yes;
  if (IsInitModeStatCenter == No) SetStationaries(ModeStatCenter.data(), InitModeStatCenter);
  IsInitModeStatCenter = Yes;
  if (IsInitModeStatAlpha == No) SetModeStatAlpha(InitModeStatAlpha);
  IsInitModeStatAlpha = Yes;
  if (IsInitModeStat == No) {
    // Each mode gets its own draw when the mode is Random; with the others, all modes start from
    // the same composition.
    for (int m = 0; m < Nmode; m++) {
      if (InitModeStat == Random)
        MakeRandomStationaries(Stationary[m], mParam->ModeStatPrior, ModeStatCenter.data(), ModeStatAlpha);
      else
        SetStationaries(Stationary[m], InitModeStat);
    }
  }
  IsInitModeStat = Yes;
  if (IsInitModeAffiliation == No) {
    SetModeAffiliations();
  } else {
    // ReadModeAffiliations has checked these values, but against the Nmode of that moment. If the
    // section gives affiliations with Nmode = 5 and later sets Nmode to 3, a site in mode 4 passes
    // there and is refused here.
    for (int i = 0; i < Nsite; i++)
      if (Mode[i] < 0 || Mode[i] >= Nmode) {
        std::ostringstream message;
        message << "error : site " << i << " is affiliated to mode " << Mode[i] << ", but there are " << Nmode
                << " modes\n";
        InitialiseFailure(message.str());
      }
  }
  IsInitModeAffiliation = Yes;
  if (mParam->doMappSamp == Yes && MAPPnodeState == nullptr) MAPPnodeState.assign(Nnode, Nsite);

  if (IsInitMatrixBP == No && mParam->BPIModelSwitch != 0 && mParam->RefFastCompute != Yes) IsInitMatrixBP = Yes;
  if (IsInitBranchTree == No) {
    SetBranchTree(tree.data());
    if (mParam->MSMode == TOPO) {
      // No second tree is ever drawn, so an integration between two topologies cannot start unless
      // Tree2 was given.
      if (IsInitTree2 == No) {
        std::cerr << "Error: thermodynamique integration bethween topologie without two topologie\n";
        std::cerr.flush();
        FatalExit();
      }
      double total = 0;
      // The second tree takes the lengths of the first index by index, so both have the same
      // total.
      for (int i = 0; i < Nnode; i++) {
        tree2[i].branchLength = tree[i].branchLength;
        total += tree[i].branchLength;
      }
      // The two roots may sit at different indices: their lengths trade places,
      // so that the second root's branch keeps length 0 like the first and a
      // breakpoint placed in proportion to length never lands on it.
      std::swap(tree2[root - tree.data()].branchLength, tree2[root2 - tree2.data()].branchLength);
      totalBranchLength2 = totalBranchLenght = total;
      // SetBranchTree works on the current tree, so the second tree's branches are built between
      // two swaps. The second swap is needed to leave the first tree current. The breakpoint steps
      // below use the same pattern.
      SwapTree();
      SetBranchTree(tree.data());
      SwapTree();
    }
    IsInitBranchTree = Yes;
  }
  if (IsInitBPhyperParamVector == Yes) {
    SetBPhyperParamVector(InitBPhyperParamVector);
  } else {
    InitBPhyperParamVector = FlatBPhyperP;
    SetBPhyperParamVector(FlatBPhyperP);
    IsInitBPhyperParamVector = Yes;
  }
  if (IsInitBPhyperParamConcentration == No) BPhyperParamConcentration = Nstate;
  IsInitBPhyperParamConcentration = Yes;
  if (IsInitBP == No) {
    SetBP(nbBP);
    if (mParam->MSMode == TOPO) {
      SwapTree();
      SetBP(nbBP);
      SwapTree();
    }
    IsInitBP = Yes;
  }
  if (IsInitBPModeBeta == No) betaModeBP = 0.5;
  IsInitBPModeBeta = Yes;
  if (IsInitHPmeanBP == No) HPmeanNbBP = 1;
  IsInitHPmeanBP = Yes;
  // There is no default: when the section has no BPbeforeRoot, the composition before the root is
  // not set here.
  if (IsInitBPbeforeRoot == Yes) {
    SetBPbeforeRoot(InitBPbeforeRoot);
    if (mParam->MSMode == TOPO) {
      SwapTree();
      SetBPbeforeRoot(InitBPbeforeRoot);
      SwapTree();
    }
  }
  // The request is dropped for a topology integration. Otherwise the buffer is made now, after the
  // branches and breakpoints are in place.
  if (IsInitPruningWithPartial == Yes) {
    if (mParam->MSMode == TOPO) {
      std::cerr << "Warning: can t use withPartial option in Topologie integration, desactivate option.";
      std::cerr.flush();
      IsInitPruningWithPartial = No;
    } else {
      SetWithPartialBUFFER();
    }
  }
  if (mParam->ModeFastCompute == Yes && mParam->BPmodel == Yes) {
    createZipCATBPstationary();
    resizeCATBPstationary();
    updateCATBPstationary();
    // The tables for the composition before the root are made only if that composition was set
    // above.
    if (IsInitBPbeforeRoot == Yes) {
      createZipCATBPbeforeRoot();
      resizeCATBPbeforeRoot();
      updateCATBPbeforeRoot();
    }
  }
}

void Quorvane::SetTree(InitMode mode) {
  // A tree that was read has set IsInitTree, so Initialise calls this only when one must be drawn,
  // and Random is the one way to do so.
  if (mode != Random) InitialiseFailure("error in SetTree\n");
  MakeRandomTree();
}

// Joins two random subtrees under an unused node, Ntaxa - 1 times. With 3 taxa and 5 nodes, leaves
// 0 and 2 might go under node 4, then node 4 and leaf 1 under node 3, which ends up as the root.
// This relies on Nnode being 2 * Ntaxa - 1, so that every internal node is used exactly once.
void Quorvane::MakeRandomTree() {
  for (int k = 0; k < Nnode; k++) {
    tree[k].label = k;
    tree[k].up = tree[k].left = tree[k].right = nullptr;
    tree[k].branchLength = 0;
  }
  // 1: a subtree root waiting for a parent, 0: unused, 2: attached
  std::vector<int> status(Nnode, 0);
  for (int k = 0; k < Ntaxa; k++) status[k] = 1;
  // Draws until a node with the wanted status turns up, so one must exist. Before each join at
  // least two subtrees are waiting and at least one internal node is unused.
  auto drawWithStatus = [&](int wanted) {
    int k;
    do {
      k = static_cast<int>(Random::Uniform() * Nnode);
    } while (status[k] != wanted);
    return k;
  };
  for (int join = 0; join < Ntaxa - 1; join++) {
    int left = drawWithStatus(1);
    // Marked before the second draw, so that a subtree cannot be joined with itself.
    status[left] = 2;
    int right = drawWithStatus(1);
    status[right] = 2;
    int parent = drawWithStatus(0);
    status[parent] = 1;
    tree[parent].left = &tree[left];
    tree[parent].right = &tree[right];
    tree[left].up = &tree[parent];
    tree[right].up = &tree[parent];
  }
  root = nullptr;
  // After the last join one node alone is not attached, and it is internal, so the search can
  // begin after the leaves.
  for (int k = Ntaxa; k < Nnode && !root; k++)
    if (status[k] != 2) root = &tree[k];
  if (!root) Fatal(" Quorvane::Quorvane()\t: cannot find root\n");
  root->branchLength = 0;
}

void Quorvane::SetBranchLengths(InitMode mode) {
  if (mode != Random) InitialiseFailure("error in SetBranchLengths\n");
  MakeRandomBranchLengths();
}

void Quorvane::MakeRandomBranchLengths() {
  // The root has no branch above it and gets 0, so the root must be known before lengths are
  // drawn. Every other node gets its own exponential draw scaled by MeanLength.
  for (AmphiNode& node : tree) node.branchLength = &node == root ? 0 : MeanLength * Random::sExpo();
}

void Quorvane::SetRates(InitMode mode) {
  if (mode == Random) {
    // A gamma draw of shape gamma divided by gamma has mean 1 and variance 1 / gamma: with gamma =
    // 0.5 the variance is 2. The rates thus vary between sites without changing the overall scale.
    for (int i = 0; i < Nsite; i++) rate[i] = Random::sGamma(gamma) / gamma;
  } else if (mode == Uniform) {
    for (int i = 0; i < Nsite; i++) rate[i] = 1;
  } else {
    InitialiseFailure("error : set rates\n");
  }
}

void Quorvane::SetGamma(InitMode mode) {
  if (mode != Fixed) InitialiseFailure("error : does not know how to initialise gamma\n");
  gamma = 1;
}

void Quorvane::SetPconst(InitMode mode) {
  if (mode != Fixed) InitialiseFailure("error : do not know how to initialise Pconst\n");
  pconst = 0;
}

void Quorvane::SetAlpha(InitMode mode) {
  if (mode != Fixed) InitialiseFailure("error in SetAlpha\n");
  alpha = 1;
}

// A single mode is the start when none is given; SetModeAffiliations then puts every site in mode
// 0.
void Quorvane::SetNmode(InitMode mode) {
  if (mode != Fixed) InitialiseFailure("error in SetNmode\n");
  Nmode = 1;
}

void Quorvane::SetRefStatAlpha(InitMode mode) {
  if (mode != Fixed) InitialiseFailure("error : does not know how to initialise ref stat alpha\n");
  RefStatAlpha = 1;
}

void Quorvane::SetModeStatAlpha(InitMode mode) {
  if (mode != Fixed) InitialiseFailure("error : does not know how to initialise mode stat alpha\n");
  ModeStatAlpha = 1;
}

// Whatever the source, the rates are rescaled to a mean of 1. If 6 rates sum to 12, the mean is 2
// and each is halved. Named tables are copied into rr first, so the rescaling does not alter the
// tables themselves.
void Quorvane::SetRelativeRates(double* rr, InitMode mode) {
  if (!rr) InitialiseFailure("error in Quorvane::SetRelativeRates : 0 pointer !\n");
  const double* table = nullptr;
  switch (mode) {
    case Random:
      for (int i = 0; i < Nrr; i++) rr[i] = Random::sExpo();
      break;
    case Poisson:
      for (int i = 0; i < Nrr; i++) rr[i] = 1;
      break;
    case JTT:
      table = JTT_RR;
      break;
    case mtREV:
      table = mtREV_RR;
      break;
    case WAG:
      table = WAG_RR;
      break;
    default:
      InitialiseFailure("error in Quorvane:SetRelativeRates : dont know how to initialise\n");
  }
  if (table)
    for (int i = 0; i < Nrr; i++) rr[i] = table[i];
  double total = 0;
  for (int i = 0; i < Nrr; i++) total += rr[i];
  double mean = total / Nrr;
  for (int i = 0; i < Nrr; i++) rr[i] /= mean;
}

// Fewer modes are known here than for the relative rates: Poisson and mtREV have no composition
// and end in the failure. The named tables are read for Nstate entries, so they must be at least
// that long.
void Quorvane::SetStationaries(double* stat, InitMode mode) {
  switch (mode) {
    case Random:
      DrawFlatComposition(stat, Nstate);
      break;
    case Uniform:
      for (int k = 0; k < Nstate; k++) stat[k] = 1.0 / Nstate;
      break;
    case Empirical:
      for (int k = 0; k < Nstate; k++) stat[k] = mParam->EmpiricalFreq[k];
      break;
    case JTT:
      for (int k = 0; k < Nstate; k++) stat[k] = JTT_Stat[k];
      break;
    case WAG:
      for (int k = 0; k < Nstate; k++) stat[k] = WAG_Stat[k];
      break;
    default:
      InitialiseFailure("could not find how to initialise\n" + std::to_string(static_cast<int>(mode)));
  }
}

void Quorvane::MakeRandomStationaries(double* stat, Prior prior, double* center, double concentration) {
  if (prior == Flat) {
    DrawFlatComposition(stat, Nstate);
    return;
  }
  if (prior != MultiGamma) Fatal("error in Quorvane::MakeRandomStationaries\n");
  // The draw is repeated until its entries are all above 0 and within the
  // ratio StatMax of each other: refuse settings under which that never happens.
  bool usable = mParam->StatMax > 1 && concentration > 0 && std::isfinite(concentration);
  for (int k = 0; k < Nstate; k++)
    if (!(center[k] > 0) || !std::isfinite(center[k])) usable = false;
  if (!usable) {
    std::ostringstream message;
    message << "error in Quorvane::MakeRandomStationaries : the MultiGamma prior (concentration " << concentration
            << ", largest ratio StatMax " << mParam->StatMax
            << ") can never give a composition; it needs StatMax above 1 and a positive centre and concentration\n";
    Fatal(message.str());
  }
  // The number of draws is bounded because settings that pass the test above can still make a
  // fitting draw extremely rare.
  for (long attempt = 0; attempt < MaxMultiGammaDraws; attempt++) {
    Random::Dirichlet(stat, center, concentration, Nstate);
    double smallest = 0, largest = 0;
    for (int k = 0; k < Nstate; k++) {
      if (k == 0 || stat[k] < smallest) smallest = stat[k];
      if (k == 0 || stat[k] > largest) largest = stat[k];
    }
    // The zero test comes first and protects the division. With StatMax = 100, entries running
    // from 0.002 to 0.5 have a ratio of 250 and are drawn again, while 0.01 to 0.5 gives 50 and is
    // kept.
    if (smallest != 0 && largest / smallest <= mParam->StatMax) return;
  }
  std::ostringstream message;
  message << "error in Quorvane::MakeRandomStationaries : no MultiGamma draw within the ratio StatMax "
          << mParam->StatMax << " after " << MaxMultiGammaDraws << " draws (concentration " << concentration << ")\n";
  Fatal(message.str());
}

// One mode, or one mode per site, leaves no choice. In between, each site draws its mode evenly:
// with 5 modes, 0.74 gives 3.7 and so mode 3. Some modes may be left without a site.
void Quorvane::SetModeAffiliations() {
  if (Nmode == 1) {
    for (int i = 0; i < Nsite; i++) Mode[i] = 0;
  } else if (Nmode == Nsite) {
    for (int i = 0; i < Nsite; i++) Mode[i] = i;
  } else {
    for (int i = 0; i < Nsite; i++) Mode[i] = static_cast<int>(Random::Uniform() * Nmode);
  }
}

void Quorvane::SetBPhyperParamVector(InitMode mode) {
  switch (mode) {
    case FlatBPhyperP:
      for (int k = 0; k < Nstate; k++) statBPhyperParam[k] = 1.0 / Nstate;
      break;
    case EmpiricalBPhyperP:
      // Needs the reference composition, which Initialise has settled by this point.
      for (int k = 0; k < Nstate; k++) statBPhyperParam[k] = RefStationary[k];
      break;
    case UniformBPhyperP:
      // These are independent draws and are not rescaled, so they need not sum to 1. The name
      // Uniform refers to the draw; equal entries come from FlatBPhyperP.
      for (int k = 0; k < Nstate; k++) statBPhyperParam[k] = Random::Uniform();
      break;
    default:
      break;
  }
}

void Quorvane::SetBPbeforeRoot(InitMode mode) {
  // When the ratio was asked for and there are four states, it decides the composition alone and
  // the mode argument is not looked at.
  if (IsInitBPratioGC == Yes && Nstate == 4) {
    double r = 0.5;
    if (InitBPratioGC == Random)
      r = Random::Uniform();
    else if (InitBPratioGC == Empirical)
      r = (RefStationary[1] + RefStationary[2]) / 2;
    // States 1 and 2 share r equally, and states 0 and 3 share the rest. With r = 0.6 the entries
    // are 0.2, 0.3, 0.3, 0.2, which sum to 1 for any r.
    BPbeforeRoot[0] = (1 - r) / 2;
    BPbeforeRoot[1] = r / 2;
    BPbeforeRoot[2] = r / 2;
    BPbeforeRoot[3] = (1 - r) / 2;
    BPratioGCbeforeRoot = r;
    return;
  }
  if (mode == Random) {
    // Reads the hyperparameter vector and its concentration, so both must be set before this call,
    // as Initialise does.
    Random::Dirichlet(BPbeforeRoot.data(), statBPhyperParam.data(), BPhyperParamConcentration, Nstate);
  } else if (mode == Uniform) {
    for (int k = 0; k < Nstate; k++) BPbeforeRoot[k] = 1.0 / Nstate;
  } else if (mode == Empirical) {
    for (int k = 0; k < Nstate; k++) BPbeforeRoot[k] = RefStationary[k];
  }
}

void Quorvane::ReinitialiseBranchLengths() {
  std::cerr << "reinitialise bl\n";
  // Overwrites every length but the root's, which keeps its value. Branches that point at these
  // node lengths see the change at once.
  for (AmphiNode& node : tree)
    if (&node != root) node.branchLength = 1;
}
