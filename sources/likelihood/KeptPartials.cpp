/*
 * Switches the keeping of vectors on or off in a state's work space, and marks there what the next
 * evaluation must form again.
 */
#include "KeptPartials.h"

#include <algorithm>

#include "LikelihoodWork.h"

namespace partials {

void Keep(Quorvane& q, bool on) {
  batch::KeptBlocks& kept = q.Work().kept;
  if (!on) {
    kept = batch::KeptBlocks();
    return;
  }
  kept.on = true;
}

bool Kept(Quorvane& q) {
  return q.Work().kept.on;
}

void MarkBranchStale(Quorvane& q, int label) {
  batch::KeptBlocks& kept = q.Work().kept;
  std::vector<char>& branches = kept.catbp.valid;
  if (label < 0) {
    std::fill(kept.valid.begin(), kept.valid.end(), 0);
    std::fill(branches.begin(), branches.end(), 0);
    return;
  }
  if (label < static_cast<int>(branches.size())) branches[label] = 0;
  // Grown on demand, whereas a label beyond the branch list is skipped there, as Reshape starts
  // every slot as not valid.
  if (static_cast<int>(kept.forced.size()) <= label) kept.forced.resize(label + 1, 0);
  kept.forced[label] = 1;
}

long NodesRecomputed(Quorvane& q) {
  return q.Work().kept.recomputed;
}

}  // namespace partials
