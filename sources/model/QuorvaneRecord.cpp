// The chain state record (the binary image of a state in <chain>.chain and in
// the parameter record) and the text dump of a state.

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "Constants.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SubMatrix.h"
#include "mystream.h"

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace {
// Links leave memory as integer labels because a pointer would mean nothing in a file. A null link
// becomes -1, which cannot clash with a label since labels start at 0; the reader turns -1 back
// into a null pointer.
int LabelOf(const Node* node) { return node ? node->label : -1; }
int IndexOf(const Branch* branch) { return branch ? branch->indexTipNode : -1; }

// nbBP leaves out the root breakpoint in slot 0, so the block holds nbBP + 1 entries: a count of 3
// is followed by slots 0, 1, 2 and 3. ReadBreakpointBlock must consume the fields in this same
// order.
void WriteBreakpointBlock(ocstream& os, Quorvane& state) {
  os << state.nbBP;
  for (int k = 0; k <= state.nbBP; k++) {
    BP* bp = state.allBP[k];
    os << bp->BPratioGC << bp->indexBranch << bp->indexBPall << bp->rank << bp->abscisse;
    os.putarray(bp->stationary.data(), state.Nstate);
    os.putarray(bp->partialL.data(), state.Nstate);
  }
}

// A branch with n breakpoints of its own writes n + 2 slots: the one in force at its top, its own
// in rank order, and the one in force at its bottom. Below a parent ending in breakpoint 3, a
// branch holding 5 and 7 writes 3, 5, 7, 7, and an empty branch writes 3, 3.
void WriteBranchEntry(ocstream& os, const Branch& b) {
  os << b.indexTipNode << b.indexTopNode << b.nbBP;
  for (int slot = 0; slot <= b.nbBP + 1; slot++) os << (b.branchBPs[slot] ? b.branchBPs[slot]->indexBPall : -1);
  os << IndexOf(b.upB) << IndexOf(b.leftB) << IndexOf(b.rightB);
}
}  // namespace

// The record has no field names or lengths, so the sequence and the types here are the format. Any
// change has to be mirrored in operator>> below. The state is taken by non-const reference because
// the second tree is reached by swapping it in and out.
ocstream& operator<<(ocstream& os, Quorvane& state) {
  MCParameters* param = state.mParam;
  const int N = state.Nnode, S = state.Nsite, K = state.Nstate, R = state.Nrr;
  os << state.Version << state.SubVersion << state.Beta << state.mLogPrior << state.mLogSampling;
  int siteFlag = param->SavePartialLogLikelihoods == Yes ? 1 : 0;
  os << siteFlag;
  // The flag goes out before the array so that a reader knows whether S energies follow, whatever
  // its own settings are.
  if (siteFlag) os.putarray(state.mSiteLogSampling.data(), S);
  // Nmode is written well before the profiles, which lets the reader bound both the number of
  // profiles and the mode of each site.
  os << state.alpha << state.Nmode << state.gamma << state.pconst;
  for (int j = 0; j < N; j++) {
    const AmphiNode& node = state.tree[j];
    os << LabelOf(node.up) << LabelOf(node.left) << LabelOf(node.right) << node.branchLength;
  }
  os << state.MeanLength << state.IsInitPruningWithPartial << state.IsInitBPratioGC << state.InitBPratioGC
     << state.BPratioGCbeforeRoot << state.IsInitMatrixBP << state.IsInitBPbeforeRoot << state.HPmeanNbBP
     << state.betaModeBP << state.BPhyperParamConcentration << state.InitBPstationaries;
  // The two vectors alternate, element by element: first BPbeforeRoot[0], then
  // statBPhyperParam[0], then BPbeforeRoot[1]. Two array writes would give a different layout.
  for (int i = 0; i < K; i++) os << state.BPbeforeRoot[i] << state.statBPhyperParam[i];
  os << state.totalBranchLenght;
  WriteBreakpointBlock(os, state);
  for (int j = 0; j < N; j++) WriteBranchEntry(os, state.branchTree[j]);
  os << IndexOf(state.branchRoot);
  // The second tree has no flag of its own in the record: its presence follows from MSMode alone,
  // so a record must be read under the same setting it was written with. Only its lengths and
  // branch entries are stored, not its node links.
  if (param->MSMode == TOPO) {
    state.SwapTree();
    os << state.totalBranchLenght;
    for (int j = 0; j < N; j++) {
      os << state.tree[j].branchLength;
      WriteBranchEntry(os, state.branchTree[j]);
    }
    os << IndexOf(state.branchRoot);
    WriteBreakpointBlock(os, state);
    os.putarray(state.BPbeforeRoot.data(), K);
    // The second swap undoes the first. Without it the caller's state would be left on the other
    // tree, and the root label written next would be taken from there.
    state.SwapTree();
  }
  os << LabelOf(state.root);
  os.putarray(state.rate.data(), S);
  os.putarray(state.RefStationary.data(), K);
  os.putarray(state.RefRR.data(), R);
  os.putarray(state.RefStatCenter.data(), K);
  os << state.RefStatAlpha;
  // Profiles beyond Nmode are not saved, even when the state has room for more.
  for (int m = 0; m < state.Nmode; m++) os.putarray(state.Stationary[m], K);
  os.putarray(state.ModeRR.data(), R);
  os.putarray(state.ModeStatCenter.data(), K);
  os << state.ModeStatAlpha;
  os.putarray(state.Mode.data(), S);
  // This closing zero is the marker that operator>> checks. If the two sides disagree on a length,
  // the reader is likely to find something else here.
  os << 0;
  return os;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

// Reads the fields of one record and refuses, with a message naming the file,
// every value that the state cannot hold, and a record that ends early.
class RecordReader {
 public:
  RecordReader(icstream& inStream, Quorvane& inState) : is(inStream), state(inState) {}

  // The stream is tested after the extraction, so a short record is caught at the first field it
  // lacks. The text in what names that field in the message.
  int Int(const char* what) {
    int value = 0;
    is >> value;
    if (!is.good()) Truncated(what);
    return value;
  }
  // Energy already stops NaN, so what this adds is the refusal of infinities.
  double Double(const char* what) {
    double value = Energy(what);
    RequireFinite(value, what);
    return value;
  }
  // An energy may be infinite (a state outside its prior's support, kept
  // while a stepping schedule passes it), never NaN.
  double Energy(const char* what) {
    double value = 0;
    is >> value;
    if (!is.good()) Truncated(what);
    // RequireFinite refuses NaN, so it serves here to produce the message, while the test around
    // it lets infinities through.
    if (std::isnan(value)) RequireFinite(value, what);
    return value;
  }
  // With n equal to 0 the stream state is not looked at, since nothing had to be read. The values
  // land in target before they are checked, so target may hold a bad value at the moment of a
  // refusal.
  void Doubles(double* target, int n, const char* what) {
    is.getarray(target, n);
    if (n > 0 && !is.good()) Truncated(what);
    for (int i = 0; i < n; i++) RequireFinite(target[i], what);
  }
  // A value of the model read against its domain: [low, high], or above low
  // when `aboveLow` (a concentration, a shape, a mean).
  double DoubleIn(const char* what, double low, double high, bool aboveLow = false) {
    double value = Double(what);
    RequireDomain(value, what, low, high, aboveLow);
    return value;
  }
  // HUGE_VAL stands for no upper limit. It does not admit infinity, because Double has refused
  // that before the domain is tested. Zero is refused here and accepted by NonNegative.
  double Positive(const char* what) { return DoubleIn(what, 0, HUGE_VAL, true); }
  double NonNegative(const char* what) { return DoubleIn(what, 0, HUGE_VAL); }
  void NonNegatives(double* target, int n, const char* what) {
    Doubles(target, n, what);
    for (int i = 0; i < n; i++) RequireDomain(target[i], what, 0, HUGE_VAL, false);
  }
  // A composition: n frequencies in [0, 1] that sum to 1 up to rounding.
  void Frequencies(double* target, int n, const char* what) {
    Doubles(target, n, what);
    for (int i = 0; i < n; i++) RequireDomain(target[i], what, 0, 1, false);
    RequireSumOfOne(target, n, what);
  }
  void RequireSumOfOne(const double* values, int n, const char* what) {
    double total = 0;
    for (int i = 0; i < n; i++) total += values[i];
    // The tolerance absorbs rounding in the stored frequencies. Values of 0.25, 0.25, 0.25 and 0.2
    // give a total of 0.95 and are refused, although each one lies in [0, 1].
    if (std::fabs(total - 1) > MaxFrequencySumError) {
      std::ostringstream message;
      message << what << " sum to " << total << " instead of 1";
      Refuse(message.str());
    }
  }
  // Both bounds are inclusive. Calling it with low equal to high demands one exact value, which is
  // how the index fields are checked against their position in the record.
  int IntIn(const char* what, int low, int high) {
    int value = Int(what);
    Require(value >= low && value <= high, what, value, low, high);
    return value;
  }
  // The range is checked on the integer before the cast. This relies on No and Yes bounding the
  // enumerators, and ModeField relies in the same way on Random and UniformBPhyperP, so a new
  // enumerator placed outside these bounds would be refused.
  Switch SwitchField(const char* what) { return static_cast<Switch>(IntIn(what, No, Yes)); }
  InitMode ModeField(const char* what) { return static_cast<InitMode>(IntIn(what, Random, UniformBPhyperP)); }

  // The value is shown as read: an int as an int, never rounded to a double's
  // six digits.
  template <class Value>
  void Require(bool holds, const char* what, Value value, int low, int high) {
    if (holds) return;
    std::ostringstream message;
    message << "error while reading Quorvane : " << Source() << ": " << what << " " << value
            << " is out of range (expected " << low << " to " << high << ")\n";
    Fatal(message.str());
  }
  void RequireFinite(double value, const char* what) {
    if (std::isfinite(value)) return;
    std::ostringstream message;
    message << what << " " << value << " is not a finite number";
    Refuse(message.str());
  }
  void RequireDomain(double value, const char* what, double low, double high, bool aboveLow) {
    // The condition is written as what must hold, so a NaN, for which every comparison is false,
    // falls through to the refusal. For low 0 and high 1, both 0 and 1 pass and 1.2 does not; with
    // aboveLow set, 0 fails too.
    if ((aboveLow ? value > low : value >= low) && value <= high) return;
    std::ostringstream message;
    message << what << " " << value << " is out of range (expected ";
    if (high == HUGE_VAL)
      message << (aboveLow ? "above " : "at least ") << low << ")";
    else
      message << low << " to " << high << ")";
    Refuse(message.str());
  }
  // Being noreturn, this lets the checks go on to use a value or an index without a fallback path
  // after a refusal.
  [[noreturn]] void Refuse(const std::string& why) {
    Fatal("error while reading Quorvane : " + Source() + ": " + why + "\n");
  }
  [[noreturn]] void Truncated(const char* what) {
    Fatal("error while reading Quorvane : the state record in " + Source() +
          " is truncated (it ends while reading " + what + ")\n");
  }

  // The file the record is read from, for every message about it.
  std::string Source() const {
    // The name held by the state takes precedence over the stream's own, and a fixed phrase is
    // used when neither is set.
    if (!state.RecordFileName.empty()) return state.RecordFileName;
    return is.FileName().empty() ? std::string("the chain state record") : is.FileName();
  }

 private:
  // Both members are references, so a reader must not outlive the stream and the state it was
  // built on.
  icstream& is;
  Quorvane& state;
};

// One node or branch of a record before it is linked: labels of the parent
// and of the two children, -1 for none.
struct Links {
  int up, left, right;
};

// Checks that the links describe one rooted binary tree on all nodes, with the
// leaves 0..Ntaxa-1 childless and every other node with two children.
void CheckBinaryTree(RecordReader& reader, const std::vector<Links>& links, int ntaxa, const char* what) {
  // The links are used as indices without a bounds test here, so callers must have limited them to
  // -1 up to n - 1, as the IntIn calls do.
  const int n = static_cast<int>(links.size());
  int rootLabel = -1;
  for (int j = 0; j < n; j++) {
    const Links& l = links[j];
    bool leaf = j < ntaxa;
    if (leaf && (l.left != -1 || l.right != -1)) reader.Refuse(std::string(what) + ": leaf " + std::to_string(j) + " has children");
    // The two children must differ, otherwise one node could fill both places and still name the
    // right parent.
    if (!leaf && (l.left < 0 || l.right < 0 || l.left == l.right))
      reader.Refuse(std::string(what) + ": internal node " + std::to_string(j) + " does not have two children");
    // Parent and child links are stored separately, so both directions are compared: here every
    // child must point back to j, and further down j must appear among its parent's children.
    for (int child : {l.left, l.right})
      if (child >= 0 && links[child].up != j)
        reader.Refuse(std::string(what) + ": node " + std::to_string(child) + " does not name its parent " + std::to_string(j));
    if (l.up == -1) {
      if (rootLabel != -1) reader.Refuse(std::string(what) + ": more than one node without a parent");
      rootLabel = j;
    } else if (links[l.up].left != j && links[l.up].right != j) {
      reader.Refuse(std::string(what) + ": node " + std::to_string(j) + " is not a child of its parent");
    }
  }
  if (rootLabel == -1) reader.Refuse(std::string(what) + ": no node without a parent");
  // every node must hang from the root
  std::vector<int> stack{rootLabel};
  // The local checks still admit a detached loop. With 3 leaves and 5 nodes, let root 4 have
  // leaves 0 and 1, and let node 3 have itself and leaf 2 as children. Every link agrees with its
  // counterpart, yet the walk from 4 reaches only 3 nodes, so the tree is refused.
  int reached = 0;
  while (!stack.empty()) {
    int j = stack.back();
    stack.pop_back();
    // This bounds the walk: once more than n visits are counted the links cannot form a tree, and
    // the comparison after the loop refuses them.
    if (++reached > n) break;
    if (links[j].left >= 0) stack.push_back(links[j].left);
    if (links[j].right >= 0) stack.push_back(links[j].right);
  }
  if (reached != n) reader.Refuse(std::string(what) + ": the nodes do not form one tree");
}

// A branch entry as read, before its breakpoint slots are resolved.
struct BranchEntry {
  int topNode;
  int nbBP;
  // These are breakpoint numbers, not pointers, because the second tree's entries are read before
  // the breakpoints they name.
  std::vector<int> slots;
  Links links;
};

BranchEntry ReadBranchEntry(RecordReader& reader, int j, int nnode) {
  BranchEntry entry;
  // The stored index has to equal the position j, which exposes a misaligned record at the start
  // of an entry.
  reader.IntIn("branch index", j, j);
  entry.topNode = reader.IntIn("branch parent node", -1, nnode - 1);
  entry.nbBP = reader.IntIn("breakpoint count of a branch", 0, MAXBP);
  entry.slots.resize(entry.nbBP + 2);
  // An empty slot, which the writer encodes as -1, is outside this range and is refused. The upper
  // limit is only the general one; InstallBranches compares the number with the record's actual
  // count.
  for (int& slot : entry.slots) slot = reader.IntIn("breakpoint slot of a branch", 0, MAXBP);
  entry.links.up = reader.IntIn("branch up link", -1, nnode - 1);
  entry.links.left = reader.IntIn("branch left link", -1, nnode - 1);
  entry.links.right = reader.IntIn("branch right link", -1, nnode - 1);
  return entry;
}

// Reads a breakpoint block into the state's current slots: missing
// breakpoints are created, those above the record's count freed.
void ReadBreakpointBlock(RecordReader& reader, Quorvane& state) {
  const int nnode = state.Nnode;
  int count = reader.IntIn("number of breakpoints", 0, MAXBP);
  state.nbBP = count;
  for (int k = 0; k <= count; k++) {
    // An existing breakpoint object is reused and overwritten field by field. Its submatrix is not
    // touched here and still belongs to the previous contents until RebuildBreakpointMatrices
    // replaces it.
    BP* bp = state.allBP[k] ? state.allBP[k] : state.allBP.create(k, &state);
    bp->BPratioGC = reader.DoubleIn("breakpoint GC ratio", 0, 1);
    bp->indexBranch = reader.IntIn("breakpoint branch", 0, nnode - 1);
    bp->indexBPall = reader.IntIn("breakpoint slot", k, k);
    // Rank 0 is reserved for the root breakpoint. The exact rank of the others depends on the
    // branch listing them, so it is verified in InstallBranches.
    bp->rank = k == 0 ? reader.IntIn("rank of the root breakpoint", 0, 0) : reader.IntIn("breakpoint rank", 1, MAXBP);
    bp->abscisse = reader.DoubleIn("breakpoint position", 0, 1);
    reader.Frequencies(bp->stationary.data(), state.Nstate, "breakpoint composition");
    reader.NonNegatives(bp->partialL.data(), state.Nstate, "breakpoint vector");
  }
  // Slots 0 to count are in use, so freeing starts one above. Branch slots from the earlier state
  // may still point at freed breakpoints until InstallBranches clears them.
  state.allBP.releaseFrom(count + 1);
}

// Installs branch entries into the state's current branch array once the
// breakpoint block they refer to is in place, checking that every branch
// lists exactly its own breakpoints in order.
void InstallBranches(RecordReader& reader, Quorvane& state, const std::vector<BranchEntry>& entries) {
  int listed = 0;
  for (int j = 0; j < state.Nnode; j++) {
    // indexTopNode is only range-checked: the moves that reparent branches
    // in the breakpoint tree may leave it naming the former parent node.
    const BranchEntry& entry = entries[j];
    Branch& b = state.branchTree[j];
    b.indexTipNode = j;
    b.indexTopNode = entry.topNode;
    b.nbBP = entry.nbBP;
    // The branch shares the node's length by address instead of keeping a copy, so a change of the
    // node's branchLength is seen through the branch as well.
    b.branchLenght = &state.tree[j].branchLength;
    // The former branch may have had more slots than the new one, and whatever lay past the new
    // end could point at a breakpoint just freed.
    b.branchBPs.fill(nullptr);
    for (int slot = 0; slot <= entry.nbBP + 1; slot++) {
      int k = entry.slots[slot];
      if (k > state.nbBP) reader.Refuse("branch " + std::to_string(j) + " names breakpoint " + std::to_string(k) + " beyond the " + std::to_string(state.nbBP) + " of the record");
      b.branchBPs[slot] = state.allBP[k];
    }
    // Only slots 1 to nbBP hold the branch's own breakpoints; the first and last name those in
    // force at its ends, which may belong to another branch and are checked in SetRootBranch.
    for (int slot = 1; slot <= entry.nbBP; slot++) {
      BP* bp = b.branchBPs[slot];
      if (bp->indexBPall == 0 || bp->indexBranch != j || bp->rank != slot)
        reader.Refuse("branch " + std::to_string(j) + " lists breakpoint " + std::to_string(bp->indexBPall) + " that does not lie on it at that rank");
    }
    listed += entry.nbBP;
    b.upB = entry.links.up >= 0 ? &state.branchTree[entry.links.up] : nullptr;
    b.leftB = entry.links.left >= 0 ? &state.branchTree[entry.links.left] : nullptr;
    b.rightB = entry.links.right >= 0 ? &state.branchTree[entry.links.right] : nullptr;
  }
  // A breakpoint has one branch and one rank, so after the checks above it cannot be counted
  // twice. Equal totals therefore mean that none is left unlisted: with 3 in the record, branches
  // listing 2 and 1 pass, while a total of 2 reveals an orphan.
  if (listed != state.nbBP) reader.Refuse("the branches list " + std::to_string(listed) + " breakpoints, the record holds " + std::to_string(state.nbBP));
}

std::vector<Links> BranchLinks(const std::vector<BranchEntry>& entries) {
  std::vector<Links> links;
  for (const BranchEntry& entry : entries) links.push_back(entry.links);
  return links;
}

// InstallBranches must have run for the same tree, since this follows the upB pointers and the
// resolved slots it set. The root branch carries no breakpoints of its own, so the root breakpoint
// is in force along its whole length.
void SetRootBranch(RecordReader& reader, Quorvane& state, int index) {
  if (state.branchTree[index].upB != nullptr) reader.Refuse("the root branch " + std::to_string(index) + " has a parent");
  state.branchRoot = &state.branchTree[index];
  if (state.allBP[0]->indexBranch != index) reader.Refuse("the root breakpoint does not lie on the root branch");
  if (state.branchRoot->nbBP != 0) reader.Refuse("breakpoints lie on the root branch");
  // the breakpoint in force at the top of every branch is the one in force at
  // the bottom of its parent's, and at the bottom the lowest of its own
  for (const Branch& b : state.branchTree) {
    // The parent's last slot is its bottom one. If a parent ends in breakpoint 7, each child must
    // start with 7, and a child without breakpoints must also end with 7. The root branch has no
    // parent and starts from breakpoint 0.
    BP* top = b.upB ? b.upB->branchBPs[b.upB->nbBP + 1] : state.allBP[0];
    if (b.branchBPs[0] != top || b.branchBPs[b.nbBP + 1] != b.branchBPs[b.nbBP])
      reader.Refuse("branch " + std::to_string(b.indexTipNode) + " names the wrong breakpoint in force at its top or bottom");
  }
}

void RebuildBreakpointMatrices(Quorvane& state) {
  for (int k = 0; k <= state.nbBP; k++) {
    // The old matrix is dropped first, as it was built from values the record has just replaced.
    state.allBP[k]->submatrix.reset();
    state.GiveBPownMatrix(state.allBP[k]);
  }
}
}  // namespace

icstream& operator>>(icstream& is, Quorvane& state) {
  MCParameters* param = state.mParam;
  // These sizes come from the state, not from the record, so the state must already be set up for
  // the same data and number of states before it is read into.
  const int N = state.Nnode, S = state.Nsite, K = state.Nstate, R = state.Nrr;
  RecordReader reader(is, state);
  if (is.peek() == 0xFF) is.get();

  int version = reader.Int("the version");
  int subVersion = reader.Int("the subversion");
  if (version != state.Version || subVersion != state.SubVersion) {
    std::ostringstream message;
    message << reader.Source() << ": error while reading Quorvane : cannot recognise program version\n"
            << "read  " << version << "." << subVersion << " instead of  " << 2 << "." << 3 << "\n";
    Fatal(message.str());
  }
  state.Beta = reader.Double("the tempering power");
  state.mLogPrior = reader.Energy("the prior energy");
  state.mLogSampling = reader.Energy("the likelihood energy");
  // The posterior energy is not stored, it is derived from the three values just read: a power of
  // 0.5, a likelihood energy of 200 and a prior energy of 10 give 110.
  state.mLogPosterior = state.mLogSampling * state.Beta + state.mLogPrior;
  if (reader.Int("the site energy flag") != 0) {
    // The energies are read singly through Energy because Doubles would refuse an infinite one.
    for (int i = 0; i < S; i++) state.mSiteLogSampling[i] = reader.Energy("the site energies");
    double total = 0;
    for (int i = 0; i < S; i++) total += state.mSiteLogSampling[i];
    // The comparison is exact, so a difference in rounding is enough to trigger the warning.
    // Reading goes on with the total from the record.
    if (total != state.mLogSampling)
      std::cerr << "warning : partial likelihoods non concordant with total logsampling advertised in this file\n";
  }
  state.alpha = reader.Positive("alpha");
  int nmode = reader.IntIn("the number of modes", 1, state.NmodeMax);
  state.gamma = reader.Positive("gamma");
  state.pconst = reader.DoubleIn("pconst", 0, 1);

  // Links and lengths are collected aside and checked as a whole first, so the state's node
  // pointers are never set from an inconsistent tree.
  std::vector<Links> nodes(N);
  std::vector<double> lengths(N);
  for (int j = 0; j < N; j++) {
    nodes[j].up = reader.IntIn("a node's parent", -1, N - 1);
    nodes[j].left = reader.IntIn("a node's left child", -1, N - 1);
    nodes[j].right = reader.IntIn("a node's right child", -1, N - 1);
    lengths[j] = reader.NonNegative("a branch length");
  }
  CheckBinaryTree(reader, nodes, state.Ntaxa, "node tree");
  for (int j = 0; j < N; j++) {
    AmphiNode& node = state.tree[j];
    node.label = j;
    node.up = nodes[j].up >= 0 ? &state.tree[nodes[j].up] : nullptr;
    node.left = nodes[j].left >= 0 ? &state.tree[nodes[j].left] : nullptr;
    node.right = nodes[j].right >= 0 ? &state.tree[nodes[j].right] : nullptr;
    node.branchLength = lengths[j];
  }
  state.Nmode = nmode;
  state.MeanLength = reader.Positive("the mean length");
  state.IsInitPruningWithPartial = reader.SwitchField("the partial-buffer switch");
  state.IsInitBPratioGC = reader.SwitchField("the GC-ratio switch");
  state.InitBPratioGC = reader.ModeField("the GC-ratio mode");
  state.BPratioGCbeforeRoot = reader.DoubleIn("the GC ratio above the root", 0, 1);
  state.IsInitMatrixBP = reader.SwitchField("the breakpoint-matrix switch");
  state.IsInitBPbeforeRoot = reader.SwitchField("the before-root switch");
  state.HPmeanNbBP = reader.NonNegative("the mean number of breakpoints");
  state.betaModeBP = reader.DoubleIn("betaModeBP", 0, 1);
  state.BPhyperParamConcentration = reader.Positive("the breakpoint concentration");
  state.InitBPstationaries = reader.ModeField("the breakpoint composition mode");
  // The two vectors are interleaved in the record; the composition's sum is
  // checked once both are in.
  std::vector<double> beforeRoot(K);
  for (int i = 0; i < K; i++) {
    beforeRoot[i] = reader.DoubleIn("the composition above the root", 0, 1);
    state.statBPhyperParam[i] = reader.DoubleIn("the breakpoint centre", 0, 1);
  }
  reader.RequireSumOfOne(beforeRoot.data(), K, "the composition above the root");
  std::copy(beforeRoot.begin(), beforeRoot.end(), state.BPbeforeRoot.begin());
  state.totalBranchLenght = reader.NonNegative("the total length");

  ReadBreakpointBlock(reader, state);
  // The branch tree is checked on its own: the node-tree moves change the
  // nodes alone, so the two trees of a saved state may differ.
  std::vector<BranchEntry> branches;
  for (int j = 0; j < N; j++) branches.push_back(ReadBranchEntry(reader, j, N));
  CheckBinaryTree(reader, BranchLinks(branches), state.Ntaxa, "branch tree");
  InstallBranches(reader, state, branches);
  // The index is read as the call's argument, hence after InstallBranches has linked the branches,
  // and it sits right behind the branch entries in the record.
  SetRootBranch(reader, state, reader.IntIn("the root branch", 0, N - 1));

  if (param->MSMode == TOPO) {
    // The second tree's branch entries come before its breakpoint block: they
    // are kept as read and their slots resolved once the block is in place.
    state.SwapTree();
    state.totalBranchLenght = reader.NonNegative("the second tree's total length");
    std::vector<BranchEntry> branches2;
    for (int j = 0; j < N; j++) {
      state.tree[j].branchLength = reader.NonNegative("a branch length of the second tree");
      branches2.push_back(ReadBranchEntry(reader, j, N));
    }
    CheckBinaryTree(reader, BranchLinks(branches2), state.Ntaxa, "second tree");
    int rootBranch2 = reader.IntIn("the second tree's root branch", 0, N - 1);
    ReadBreakpointBlock(reader, state);
    InstallBranches(reader, state, branches2);
    SetRootBranch(reader, state, rootBranch2);
    reader.Frequencies(state.BPbeforeRoot.data(), K, "the second tree's composition above the root");
    // The record holds no node links for the second tree, so they are derived from its branch
    // tree, which must be installed and checked by then.
    state.SetNodeTopoEqualToBranchTopo();
    state.SwapTree();
  }

  int rootLabel = reader.IntIn("the root label", 0, N - 1);
  // The label is compared with the links as read for the first tree, whose only parentless node is
  // the root. Any other label would make part of the tree unreachable from root.
  if (nodes[rootLabel].up != -1) reader.Refuse("the root label " + std::to_string(rootLabel) + " names a node with a parent");
  state.root = &state.tree[rootLabel];
  if (state.root->branchLength != 0) std::cerr << "non zero branch length for root in tree read from file\n";
  reader.NonNegatives(state.rate.data(), S, "the site rates");
  reader.Frequencies(state.RefStationary.data(), K, "the reference composition");
  reader.NonNegatives(state.RefRR.data(), R, "the reference exchangeabilities");
  reader.Frequencies(state.RefStatCenter.data(), K, "the reference centre");
  state.RefStatAlpha = reader.Positive("the reference concentration");
  for (int m = 0; m < nmode; m++) reader.Frequencies(state.Stationary[m], K, "a mode profile");
  reader.NonNegatives(state.ModeRR.data(), R, "the mode exchangeabilities");
  reader.Frequencies(state.ModeStatCenter.data(), K, "the mode centre");
  state.ModeStatAlpha = reader.Positive("the mode concentration");
  // The limit is the record's own mode count, so no site can point to a profile that was not read.
  for (int i = 0; i < S; i++) state.Mode[i] = reader.IntIn("a site's mode", 0, nmode - 1);

  if (const int marker = reader.Int("the end marker"); marker != 0)
    Fatal(reader.Source() + ": !!!error when reading Quorvane\n(the record ends with " + std::to_string(marker) +
          " where 0 marks its end)\n");

  // The matrices are not part of the record and are rebuilt only once the end marker has confirmed
  // it. In TOPO mode each tree has its own breakpoints, so the second set is handled between a
  // pair of swaps.
  if (state.IsInitMatrixBP == Yes) {
    RebuildBreakpointMatrices(state);
    if (param->MSMode == TOPO) {
      state.SwapTree();
      RebuildBreakpointMatrices(state);
      state.SwapTree();
    }
  }
  // These derived tables are refreshed from the values just read. The before-root tables come
  // ahead of the update of all sites and are skipped when their switch is off.
  if (param->BPIModelSwitch != 0 && param->ModeFastCompute == Yes) {
    state.createZipCATBPstationary();
    state.resizeCATBPstationary();
    state.updateCATBPstationary();
    if (state.IsInitBPbeforeRoot == Yes) {
      state.createZipCATBPbeforeRoot();
      state.resizeCATBPbeforeRoot();
      state.updateCATBPbeforeRoot();
    }
    state.UpdateZipForAllSites();
    state.ComputeRateFactorForAllModes();
  }
  // Buffers of the breakpoint pruning that already exist follow the record's
  // breakpoint count, and all of them must be recomputed.
  if (!state.withPartialBPbuf.empty()) {
    for (int k = 0; k < BPslotNumber; k++) {
      if (k <= state.nbBP && state.withPartialBPbuf[k].empty())
        state.withPartialBPbuf[k].assign(S, state.StoredVectorWidth(), 0.0);
      else if (k > state.nbBP)
        state.withPartialBPbuf[k].clear();
    }
    state.SetPartialFlagToZero();
  }
  return is;
}

// ---------------------------------------------------------------------------
// Text dump
// ---------------------------------------------------------------------------

otstream& operator<<(otstream& os, Quorvane& state) {
  // Labels and values are sent one after the other without a separator, so any spacing between
  // them is left to otstream.
  os << "Quorvane " << state.Version << "." << state.SubVersion << LINE << LINE;
  os << "LogPrior" << state.mLogPrior << LINE;
  os << "LogSampling" << state.mLogSampling << LINE;
  os << "LogPosterior" << state.mLogPosterior << LINE;
  os << "Alpha" << state.alpha << LINE;
  os << "Nmode" << state.Nmode << LINE;
  os << "Gamma" << state.gamma << LINE;
  os << "Pconst" << state.pconst << LINE << LINE << FLUSH;
  os << "Tree" << LINE;
  state.Phylip(os, 1, 0, 0, 0);
  os << LINE << LINE << FLUSH;
  os << "RefStationaries";
  for (int k = 0; k < state.Nstate; k++) os << state.RefStationary[k];
  os << LINE << LINE << FLUSH;
  os << "ModeStationaries" << LINE;
  // The row number printed first is the index by which the affiliations below refer to a mode.
  // Only the Nmode profiles in use are listed.
  for (int i = 0; i < state.Nmode; i++) {
    os << i << TAB;
    for (int k = 0; k < state.Nstate; k++) os << state.Stationary[i][k];
    os << LINE;
  }
  os << LINE;
  os << "ModeAffiliations" << LINE;
  // One entry per site, in site order, and the rates that follow use the same order, so the two
  // lists can be matched by position.
  for (int i = 0; i < state.Nsite; i++) os << state.Mode[i];
  os << LINE << LINE;
  os << "Rates" << LINE;
  for (int i = 0; i < state.Nsite; i++) os << state.rate[i];
  os << LINE << LINE << FLUSH;
  return os;
}
