#ifndef KEPTPARTIALS_H
#define KEPTPARTIALS_H

#include <vector>

#include "BatchKernels.h"
#include "CatBPwalk.h"
#include "KeptCatBP.h"
#include "Quorvane.h"

// Partial updates of the block forms walked as matrices (MatrixWalk.h: the
// reference matrix and the reference F81, on the node tree and with
// breakpoints), under gamma categories. With keeping on, a state keeps the
// block vectors of every internal node (branch) and rate category from one
// evaluation to the next; an evaluation recomputes only the nodes whose own
// step changed (a child, the matrix of a child's branch: its length, its
// breakpoints, their compositions, the eigen system, the rates) and the
// nodes above them, the path to the root. Everything else the walk reads
// (the columns, their codes, scaling on or off) is compared too: when it
// changed every node is recomputed. A stale node is found from the values
// themselves, so a move that changes one branch or one subtree needs no mark;
// MarkBranchStale lets a caller force the path above a node anyway.
//
// The CAT x BP form on compressed alphabets keeps, under gamma categories, the
// vectors at the top of every branch per category and block of units (a unit:
// the sites sharing a column and a mode). Its laws are per site, so a stale
// branch is found per block: one whose children, length or segments changed,
// or, in that block, a law of one of its segments (compared with a copy of
// the laws it was formed from), a unit's rate factor, or a branch below it.
// Each (branch, block) holds two versions (KeptCatBP.h): a refused move's
// backup values take back the vectors they were formed with. When the units
// themselves change (a site's mode splits or joins them) every branch is
// recomputed; when the categories' rates change, every branch but for the
// rates of the version not in use.
//
// Costs: per state, internal nodes x categories x distinct columns x states
// doubles (a block of 128 columns at a time), which is why it is asked for;
// CAT x BP: two versions of branches x categories x units x their compressed
// sizes, and two copies of the laws of the breakpoints in use (slots x sites
// x their compressed sizes).
// Not kept: the forms without categories (a site's rate moves it between
// groups of columns), the CAT forms without breakpoints and the site energies
// of blends.
namespace partials {

// Turns keeping on or off for a state; off frees the vectors.
void Keep(Quorvane& q, bool on);
bool Kept(Quorvane& q);
// The next evaluation recomputes the node above the branch over node `label`
// (of the node tree, or of the branch tree: branch i lies above node i) and
// every node up to the root; with label < 0, every node.
void MarkBranchStale(Quorvane& q, int label);
// Internal nodes (per block of columns and category) recomputed by the last
// evaluation that kept its vectors: for tests and benchmarks.
long NodesRecomputed(Quorvane& q);

}  // namespace partials

namespace batch {

// The kept vectors of one state (in its likelihood work space).
struct KeptBlocks {
  bool on = false;
  // The shape the vectors were computed for; any change recomputes everything.
  int nstate = 0, ncat = 0, slots = 0, blocks = 0;
  bool scaling = true;
  unsigned long columns = 0;  // the generation of the columns' grouping
  int units = 0;
  // Per (category, block) the vectors of every slot (slot x 128 x nstate) and
  // their scale exponents.
  std::vector<std::vector<double>> cells;
  std::vector<BlockScales> scales;
  // Per slot what its vectors were computed from: the step, and per category
  // the stamps of its two children's matrices; valid[slot] = 0 when stale.
  struct Source {
    int a = 0, b = 0, matrixA = -1, matrixB = -1;
  };
  std::vector<Source> sources;
  std::vector<unsigned long> stampsA, stampsB;  // [slot * ncat + k]
  std::vector<char> valid;
  std::vector<char> forced;  // per matrix index (node label): marked stale
  long recomputed = 0;
  KeptCatBP catbp;
};

}  // namespace batch

#endif
