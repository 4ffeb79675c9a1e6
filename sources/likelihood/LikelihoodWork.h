#ifndef LIKELIHOODWORK_H
#define LIKELIHOODWORK_H

#include <vector>

#include "BPmodel.h"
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
};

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
