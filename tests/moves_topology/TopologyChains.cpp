/*
 * Builds small throwaway chains on disk and turns their trees into text or maps that tests can
 * compare directly. MakeChain writes an alignment and an init file into a fresh directory, then
 * has MCParameters read them; the Chain it returns owns both the parameters and the directory. The
 * describing functions work from two structures: the branch tree, walked by Rooted and
 * BreakpointTreeText, and the node tree, reduced by Splits to leaf sets with lengths. Sorting at
 * each stage makes equal trees give equal text.
 */
#include "TopologyChains.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "Random.h"

namespace topotest {

// The parameters are released first, while their directory still exists; left to member
// destruction, they would go after it. The error code keeps a failed removal from throwing out of
// the destructor.
Chain::~Chain() {
  param.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

std::unique_ptr<Chain> MakeChain(int ntaxa, int nsite, const std::string& settings,
                                 const std::string& state, int seed) {
  auto chain = std::make_unique<Chain>();
  char pattern[] = "/tmp/moves_topology_XXXXXX";
  chain->dir = std::string(::mkdtemp(pattern)) + "/";
  {
    // The inner block closes the stream, so the data are flushed to disk before InitFromFile reads
    // them; the init file gets the same treatment.
    std::ofstream nex(chain->dir + "data.nex");
    nex << "#NEXUS\nBegin data;\ndimensions ntax=" << ntaxa << " nchar=" << nsite
        << ";\nformat datatype=dna gap=-;\nMatrix\n";
    const char* letters = "ACGT";
    for (int t = 0; t < ntaxa; t++) {
      nex << "T" << t << " ";
      // A fixed formula, so the alignment doesn't depend on the seed: taxon 1, site 2 gives (7 + 6
      // + 2) % 4 = 3, a T.
      for (int s = 0; s < nsite; s++) nex << letters[(t * 7 + s * 3 + (t * s) % 5) % 4];
      nex << "\n";
    }
    nex << ";\nEnd;\n";
  }
  {
    std::ofstream init(chain->dir + "init");
    init << "DataFile data.nex\n" << settings << "\nInitState\n" << state << "\n//\n";
  }
  class Random seeder(seed);
  chain->param = std::make_unique<MCParameters>(chain->dir + "chain");
  chain->param->SetPath(chain->dir);
  chain->param->InitFromFile("init");
  chain->param->Reset();
  return chain;
}

namespace {

std::string Rooted(const Branch* b) {
  if (!b->leftB) return std::to_string(b->indexTipNode);
  std::string l = Rooted(b->leftB);
  std::string r = Rooted(b->rightB);
  // Subtrees are ordered as text, not by number: leaves 2 and 10 give (10,2) whichever is on the
  // left.
  if (r < l) std::swap(l, r);
  return "(" + l + "," + r + ")";
}

// The leaves below node n, and the split of every node below n into `splits`.
std::set<int> Leaves(const Node* n, std::map<std::set<int>, double>& splits, int ntaxa) {
  if (n->isLeaf()) return {n->label};
  std::set<int> all = Leaves(n->left, splits, ntaxa);
  std::set<int> right = Leaves(n->right, splits, ntaxa);
  all.insert(right.begin(), right.end());
  return all;
}

// Splits of the node tree with the length of their unrooted branch; the two
// branches at the root are one.
std::map<std::set<int>, double> Splits(const Quorvane& q) {
  std::map<std::set<int>, double> splits;
  for (int i = 0; i < q.Nnode; i++) {
    const AmphiNode* n = &q.tree[i];
    // The root has every leaf below it and so defines no split.
    if (n == q.root) continue;
    std::map<std::set<int>, double> unused;
    std::set<int> below = Leaves(n, unused, q.Ntaxa);
    // Both root branches end up under the same key, and += joins their lengths: in ((0,1),(2,3))
    // with root branches 0.3 and 0.6, {0,1} flips to {2,3}, which totals 0.9.
    if (below.count(0)) {
      std::set<int> other;
      for (int t = 0; t < q.Ntaxa; t++)
        if (!below.count(t)) other.insert(t);
      below = other;
    }
    splits[below] += n->branchLength;
  }
  return splits;
}

std::string SetText(const std::set<int>& s) {
  std::string text = "{";
  for (int x : s) text += std::to_string(x) + " ";
  return text + "}";
}

}  // namespace

std::string RootedTopology(const Quorvane& q) { return Rooted(q.branchRoot); }

std::string UnrootedTopology(const Quorvane& q) {
  std::string text;
  // Sizes 1 and Ntaxa - 1 are leaf branches, the latter that of leaf 0, and occur in every
  // topology.
  for (const auto& e : Splits(q))
    if (e.first.size() >= 2 && static_cast<int>(e.first.size()) <= q.Ntaxa - 2) text += SetText(e.first);
  return text;
}

std::string BreakpointTreeText(const Quorvane& q, int digits) {
  std::ostringstream os;
  os << std::setprecision(digits);
  os << "root " << q.branchRoot->indexTipNode << " nbBP " << q.nbBP << "\n";
  for (int i = 0; i < q.Nnode; i++) {
    const Branch& b = q.branchTree[i];
    int l = b.leftB ? b.leftB->indexTipNode : -1;
    int r = b.rightB ? b.rightB->indexTipNode : -1;
    if (r < l) std::swap(l, r);
    os << i << ": up " << (b.upB ? b.upB->indexTipNode : -1) << " children " << l << " " << r
       << " length " << *b.branchLenght << " top " << b.branchBPs[0]->indexBPall << " bps";
    // Slots 0 and nbBP + 1 are the ends of the branch, printed as top and bottom, so the
    // breakpoints run from 1 to nbBP.
    for (int k = 1; k <= b.nbBP; k++) {
      const BP* bp = b.branchBPs[k];
      os << " [" << bp->indexBPall << " rank " << bp->rank << " at " << bp->abscisse << " on "
         << bp->indexBranch << " comp";
      for (double x : bp->stationary) os << " " << x;
      os << "]";
    }
    os << " bottom " << b.branchBPs[b.nbBP + 1]->indexBPall << "\n";
  }
  os << "root composition";
  for (double x : q.allBP[0]->stationary) os << " " << x;
  // the node tree must follow the branch tree
  for (int i = 0; i < q.Nnode; i++) {
    const Branch& b = q.branchTree[i];
    const AmphiNode& n = q.tree[i];
    const int up = n.up ? n.up->label : -1;
    // Written only on a mismatch, so a disagreement between the trees shows up in a text
    // comparison.
    if (up != (b.upB ? b.upB->indexTipNode : -1)) os << "\nnode " << i << " parent differs";
  }
  return os.str();
}

std::string NodeTreeText(const Quorvane& q, int digits) {
  std::ostringstream os;
  os << std::setprecision(digits);
  for (const auto& e : Splits(q)) os << SetText(e.first) << " " << e.second << "\n";
  return os.str();
}

std::map<std::string, double> SplitLengths(const Quorvane& q) {
  std::map<std::string, double> out;
  for (const auto& e : Splits(q)) out[SetText(e.first)] = e.second;
  return out;
}

QuietErrors::QuietErrors() : saved_(std::cerr.rdbuf(nullptr)) {}
// Restoring the buffer also clears the error state that the null buffer set, so std::cerr prints
// again.
QuietErrors::~QuietErrors() { std::cerr.rdbuf(saved_); }

// Counts {10, 20} expect 15 each and give 25/15 + 25/15 = 3.33. If all the counts are zero, the
// result is NaN.
double ChiSquareUniform(const std::vector<long>& counts) {
  long total = 0;
  for (long c : counts) total += c;
  const double expected = static_cast<double>(total) / counts.size();
  double chi = 0;
  for (long c : counts) chi += (c - expected) * (c - expected) / expected;
  return chi;
}

}  // namespace topotest
