#ifndef BREAKPOINTTREEPROPOSALS_H
#define BREAKPOINTTREEPROPOSALS_H

// The geometric steps of the breakpoint-tree topology moves, given the
// choices the moves draw: the tree, the lengths and the breakpoints are
// changed and the proposal term of the change is returned (without the terms
// of drawing the branches, which the moves add). The moves draw the choices
// and call these; tests call them with chosen values.

class Branch;
class Quorvane;

namespace topology {

struct SlideResult {
  double H = 0;
  bool crossed = false;  // N passed M: the topology changed
  bool refused = false;  // the path has length 0: nothing changed
};

// The node above Bv (at the bottom of Bv's parent) slides by `offset` along
// Bc (Bv's sister), Bv and Bv's left (b3Left) or right child.
SlideResult SlideProposal(Quorvane& q, Branch* Bv, bool b3Left, double offset);

// Prune and regraft: Bm (two children) is cut out with its left (pruneLeft)
// or right child and merged into its sister; then hung again at fraction u of
// Br (a non-root branch of what is left) from its top.
struct Pruned {
  Branch* Bm;
  Branch* Bp;
  double L1, L2;  // lengths of the sister and of Bm before the merge
  int k1, k2;     // their breakpoint counts
};
Pruned SprPrune(Quorvane& q, Branch* Bm, bool pruneLeft);
double SprRegraft(Quorvane& q, const Pruned& pruned, Branch* Br, double u);

// The root moves to fraction u of Bn (neither the root branch nor a child of
// the root) from its top.
double RerootProposal(Quorvane& q, Branch* Bn, double u);

}  // namespace topology

#endif
