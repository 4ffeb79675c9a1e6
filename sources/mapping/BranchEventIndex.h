#ifndef BRANCHEVENTINDEX_H
#define BRANCHEVENTINDEX_H

// The held history's events of each branch, every site together and sorted by position,
// with the running rate-weighted time spent in each state. A move that relabels a stretch
// of a branch (a breakpoint born, dead or moved) reads the stretch's time in each state in
// O(log events + states) and walks only the events inside it, instead of walking every
// site of every branch of the areas involved.
//
// Built branch by branch on first use; a branch is built again when the history changed
// (the statistics' forget count), or its length, its parent or the site rates did.

#include <vector>

class Quorvane;

namespace mapping {

class BranchEventIndex {
 public:
  struct Event {
    double position;  // from the top of the branch, in branch-length units
    int site;
    int from;  // state left (with times only)
    int to;    // state entered
  };

  // Makes the index answer for q's held history (stamp: the history's forget count).
  // withTimes: the states left and the running times are wanted too (matrix form).
  void Sync(const Quorvane& q, unsigned long stamp, bool withTimes);

  // The events of branch `node`, sorted by position (ties in site order, then stored
  // order).
  const std::vector<Event>& Events(const Quorvane& q, int node);
  // Index of the first event strictly after p, and the first at or after p.
  int FirstAfter(int node, double p) const;
  int FirstFrom(int node, double p) const;
  // Rate-weighted time spent in each state on [lo, hi] of branch `node`, over every
  // site, added to out[0..n-1].
  void AddTimes(const Quorvane& q, int node, double lo, double hi, double* out);

 private:
  struct BranchRecord {
    bool built = false;
    unsigned long stamp = 0;
    double length = 0;
    int parent = -1;
    std::vector<Event> events;
    // with times: at entry j (0: the top, j: just after event j - 1), its position, the
    // time integral from the top and the rate mass in each state
    std::vector<double> at;
    std::vector<double> integral;  // (events + 1) x n
    std::vector<double> mass;      // (events + 1) x n
  };
  BranchRecord& Record(const Quorvane& q, int node);
  void Build(const Quorvane& q, int node, BranchRecord& r);
  // W(t) of one record into out (added).
  void AddIntegral(const BranchRecord& r, double t, double sign, double* out) const;

  int n = 0;
  bool times = false;
  unsigned long stamp = 0;
  std::vector<double> rates;
  std::vector<BranchRecord> branches;
};

}  // namespace mapping

#endif
