#ifndef MORNAVAL_HOMOPLASY_H
#define MORNAVAL_HOMOPLASY_H

// Homoplasy and shared-state counts between four clades, for every mapping of
// the real data and for a data set simulated from the same sample.

#include <string>
#include <vector>

#include "MornavalRun.h"
#include "QuorvStream.h"

namespace mornaval {

class Homoplasy {
 public:
  // Reads the four groups of "a-b_c_d-e_f": groups split by "_", members by "-".
  // A group string that is not four groups of taxon indices (0 to ntaxa-1) is
  // refused with a message and status 1; groups after the fourth are ignored
  // when they have one member, and refused when they have more.
  Homoplasy(const std::string& groups, int ntaxa, int mappings);

  // The smallest clade of the sample's tree holding each group.
  void FindClades(Quorvane& state);
  // Counts the patterns of one mapping (event counts and real event states)
  // and of a data set simulated from the same sample.
  void Step(Run& run, int** nbSub, int*** stateSub);
  // Writes path + "POST_" + chain + "-" + key + the five suffixes.
  void Write(const std::string& path, const std::string& chain, const std::string& key) const;

  const std::vector<std::vector<int>>& Groups() const { return groups_; }
  const int* Clades() const { return clades_; }
  const std::vector<double>& ObsHP() const { return obsHP_; }
  const std::vector<double>& ObsSS() const { return obsSS_; }
  const std::vector<double>& SimHP() const { return simHP_; }
  const std::vector<double>& SimSS() const { return simSS_; }

 private:
  std::vector<std::vector<int>> groups_;
  int clades_[4] = {-1, -1, -1, -1};
  std::vector<double> obsHP_, obsSS_, simHP_, simSS_;
};

// The key of the homoplasy files: "prC"/"poC", "prR"/"poR", "prS"/"poS".
std::string HomoplasyKey(Switch priorCAT, Switch priorRate, Switch priorState);

// Five bins of equal width over the values: one line per bin, its centre, a
// tab, its count. The largest value falls in the last bin.
std::string Histogram(std::vector<double> values);

}  // namespace mornaval

#endif
