#ifndef LIKELIHOODWORK_H
#define LIKELIHOODWORK_H

#include <vector>

#include "BPmodel.h"
#include "KeptPartials.h"
#include "Scaling.h"
#include "Quorvane.h"
#include "TransitionCache.h"

// Work space of the pruning engines of one model state.
//
// Slots of the transition cache: the segment at the top of branch b (the whole
// branch when it carries no breakpoint, and the edge above node b on the node
// tree) is slot b; the segment that follows the breakpoint in allBP slot k is
// slot Nnode + k.
struct Quorvane::LikelihoodWork {
  TransitionCache cache;
  std::vector<double> bottom;   // Nstate: vector at the bottom of a branch
  std::vector<double> law;      // Nstate: a segment's composition built per site
  std::vector<double> rootLaw;  // Nstate: a root law built per site
  // Scale exponents (see Scaling.h) of the vectors of the last site pruned:
  // per tbl row, and per branch (shared by the branch's partialL and the
  // partialL of every breakpoint on it).
  std::vector<int> rowScale;     // Ntaxa + 1
  std::vector<int> branchScale;  // Nnode
  // The block vectors kept across evaluations when asked for (KeptPartials.h).
  batch::KeptBlocks kept;
};

// A stored vector (PartialLikelihood, withPartialBranchBuf, withPartialBPbuf
// rows) keeps its scale exponent in the entry after its Nstate states.
inline int StoredScale(const double* v, int nstate) { return static_cast<int>(v[nstate]); }
inline void SetStoredScale(double* v, int nstate, int scale) { v[nstate] = scale; }

// Marks one top-level evaluation; nested scopes belong to the outer one.
class LikelihoodPass {
 public:
  explicit LikelihoodPass(Quorvane& state) : cache(state.Work().cache) { cache.EnterPass(); }
  ~LikelihoodPass() { cache.LeavePass(); }
  LikelihoodPass(const LikelihoodPass&) = delete;
  LikelihoodPass& operator=(const LikelihoodPass&) = delete;

 private:
  TransitionCache& cache;
};

inline int TopSegmentSlot(const Branch* branch) { return branch->indexTipNode; }
inline int BPsegmentSlot(const Quorvane& state, const BP* bp) {
  return state.Nnode + bp->indexBPall;
}

#endif
