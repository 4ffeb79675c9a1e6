#ifndef MORNAVAL_ANCESTRAL_COUNTS_H
#define MORNAVAL_ANCESTRAL_COUNTS_H

// The drawn ancestral states of every node and site, counted over the retained
// samples, and the logo inputs made of their frequencies.

#include <string>
#include <vector>

#include "MornavalRun.h"

namespace mornaval {

class AncestralCounts {
 public:
  AncestralCounts(int nnode, int nsite, int nstate);

  // Draws the states of this sample under the run's model into `node` (and the
  // breakpoint buffer `bp`) and counts them. An unknown state (-1) counts as
  // every state with weight 1/Nstate, so each row of frequencies sums to 1.
  void DrawAndCount(Run& run, double** node, double** bp);
  // Counts one draw of real states [Nnode][Nsite]; `warning` is printed for
  // every unknown state.
  void CountStates(double** states, const char* warning);

  // Divides the counts by the number of retained samples and writes the
  // sequence-logo inputs (with -s) and the distribution-logo input (with -e),
  // starting the logo programs on them.
  void WriteFrequencies(Run& run, int retained);

  double Count(int node, int site, int state) const {
    return count_[(static_cast<std::size_t>(node) * nsite_ + site) * nstate_ + state];
  }

 private:
  double& Cell(int node, int site, int state) {
    return count_[(static_cast<std::size_t>(node) * nsite_ + site) * nstate_ + state];
  }
  int nnode_, nsite_, nstate_;
  std::vector<double> count_;
};

// Starts the logo program binpath + "/" + name with the arguments, without a
// shell, and waits for it; warns when it cannot be started or fails.
void RunLogoProgram(const std::string& binpath, const std::string& name, const std::vector<std::string>& args);

}  // namespace mornaval

#endif
