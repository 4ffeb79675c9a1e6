#ifndef QUORVANEBREAKPOINTCOPY_H
#define QUORVANEBREAKPOINTCOPY_H

class Quorvane;

// Copies the breakpoint settings and the whole breakpoint structure of `from`
// (every breakpoint record, the branch records and their links, the root
// branch) into `to`, relinking by index so that no pointer of `from` ends up in
// `to`. Slots above the copied count are emptied. With `withBranchPartials` the
// branches' partial likelihoods come along too. Without `withMatrices` the
// breakpoints' own matrices are left as they are: the undo of a move that put
// every breakpoint object of `to` back in its slot, none of whose matrices
// changed, need not copy them. A state without a structure is refused.
void CopyBreakpointStructure(Quorvane& to, Quorvane& from, bool withBranchPartials, bool withMatrices = true);

#endif
