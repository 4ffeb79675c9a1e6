#ifndef CONSENSUS_H
#define CONSENSUS_H

#include <memory>

#include "BipartitionList.h"
#include "Tree.h"

class TreeList;

// The greedy consensus of a sample of trees: the splits above a frequency cutoff,
// taken in order of decreasing frequency as long as each is compatible with those
// already taken, inserted one by one into a star tree.
class Consensus : public Tree {
 public:
  TreeList* mTreeList = nullptr;            // the sample it was built from, or null; not owned
  BipartitionList* mBList = nullptr;        // the split frequencies it was built from
  BipartitionList* mReducedList = nullptr;  // the splits kept in the consensus

  Consensus(TreeList* inTreeList, double* probarray, double cutoff);
  Consensus(BipartitionList* inBList, double cutoff);

  void MakeConsensus(double cutoff);
  void Insert(Bipartition& inPartition, double prob, double length);

 private:
  // Lists made by the consensus itself (a list handed in stays its owner's).
  std::unique_ptr<BipartitionList> mOwnedBList;
  std::unique_ptr<BipartitionList> mOwnedReducedList;
};

#endif
