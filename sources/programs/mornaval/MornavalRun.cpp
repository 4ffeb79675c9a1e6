#include "MornavalRun.h"

#include "Fatal.h"
#include "MCParameters.h"
#include "MornavalOptions.h"
#include "Quorvane.h"

namespace mornaval {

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
  double** simulated = q.simulateData(opt.doPriorCAT, opt.doPriorRate, opt.doPriorState);
  int** nodes = q.mornavalNodeBufferAsInt(simulated);
  q.deleteMornavalNodeBuffer(simulated);
  q.putGAPonData(run.gapList, run.gapNumber, nodes);
  return nodes;
}

}  // namespace mornaval
