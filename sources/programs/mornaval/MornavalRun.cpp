/*
 * Swaps other data into the state's alignment, puts the kept copy back when the swap object ends,
 * and turns one simulation into integer node states carrying the real gaps.
 */
#include "MornavalRun.h"

#include "AncestralCounts.h"
#include "Fatal.h"
#include "Homoplasy.h"
#include "MCParameters.h"
#include "MornavalOptions.h"
#include "Quorvane.h"
#include "mystream.h"

namespace mornaval {

Run::Run(const options& o) : opt(o) {}

// Defined here because unique_ptr needs the complete types it deletes, which the header only
// declares.
Run::~Run() = default;

AlignmentSwap::AlignmentSwap(Quorvane& state) : state_(state), kept_(state.getDataCopy()) {}

AlignmentSwap::~AlignmentSwap() {
  state_.deleteData();
  state_.replaceData(kept_);
  state_.deleteDataCopy(kept_);
}

void AlignmentSwap::Use(int** matrix) {
  state_.deleteData();
  state_.replaceData(matrix);
}

int** SimulatedNodeStates(Run& run) {
  Quorvane& q = *run.state;
  const options& opt = run.opt;
  double** simulated = q.simulateData(opt.doPriorCAT, opt.doPriorRate, opt.doPriorState);
  int** nodes = q.mornavalNodeBufferAsInt(simulated);
  q.deleteMornavalNodeBuffer(simulated);
  q.putGAPonData(run.gapList, run.gapNumber, nodes);
  return nodes;
}

}  // namespace mornaval
