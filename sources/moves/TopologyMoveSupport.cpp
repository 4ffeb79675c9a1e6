/*
 * Guards and arithmetic shared by the topology moves: a check that ends the run on a state the
 * move cannot handle, and a fold that brings a proposed position back into its interval.
 */
#include "TopologyMoveSupport.h"

#include <sstream>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

namespace topology {

void RefuseUnworkable(const Quorvane& state, const char* move, int minTaxa, bool nodeTree) {
  if (state.Ntaxa < minTaxa) {
    std::ostringstream message;
    message << "error in move schedule: move " << move << " needs a tree of at least " << minTaxa
            << " taxa, the data have " << state.Ntaxa << "\n";
    Fatal(message.str());
  }
  if (nodeTree && state.mParam->BPIModelSwitch != 0) {
    std::ostringstream message;
    message << "error in move schedule: move " << move
            << " changes the node tree, but the likelihood is computed on the breakpoint tree "
               "(BPIModelSwitch is not 0)\n";
    Fatal(message.str());
  }
}

double ReflectIntoInterval(double x, double length) {
  if (x >= 0 && x <= length) return x;
  // Reflection has period 2 * length: with length 2, x = -7 becomes 7, then remainder 3, then 4 -
  // 3 = 1.
  double r = std::fmod(std::fabs(x), 2 * length);
  if (r > length) r = 2 * length - r;
  return r;
}

}  // namespace topology
