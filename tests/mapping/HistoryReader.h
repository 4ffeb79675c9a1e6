#ifndef MAPPING_TEST_HISTORYREADER_H
#define MAPPING_TEST_HISTORYREADER_H

// An independent reader of event tables: checks that a history joins the given node and
// breakpoint states and scores it with a caller-given rate function, walking each branch
// from its top with its own list of breakpoint positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "Quorvane.h"

namespace reader {

// rate(area, x, y): rate of a jump x -> y in the area; rate(area, x, x) minus the rate out.
using Rates = std::function<double(int area, int x, int y)>;

struct Breakpoint {
  double position;  // branch units
  int slot;
};

// Own breakpoints of a branch, top to bottom, from the state's slot table.
inline std::vector<Breakpoint> BreakpointsOn(const Quorvane& q, int node) {
  std::vector<Breakpoint> list;
  const double L = *q.branchTree[node].branchLenght;
  for (int k = 1; k <= q.nbBP; k++) {
    if (q.allBP[k]->indexBranch == node) list.push_back({q.allBP[k]->abscisse * L, k});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Breakpoint& a, const Breakpoint& b) { return a.position < b.position; });
  return list;
}

// Area in force at the top of each branch, found from the root down.
inline std::vector<int> TopAreas(const Quorvane& q) {
  std::vector<int> top(q.Nnode, -1);
  std::vector<int> order{q.branchRoot->indexTipNode};
  top[order[0]] = 0;
  for (size_t i = 0; i < order.size(); i++) {
    const Branch& b = q.branchTree[order[i]];
    int bottomArea = top[order[i]];
    for (const auto& bp : BreakpointsOn(q, order[i])) bottomArea = bp.slot;
    for (const Branch* c : {b.leftB, b.rightB}) {
      if (c == nullptr) continue;
      top[c->indexTipNode] = bottomArea;
      order.push_back(c->indexTipNode);
    }
  }
  return top;
}

// Checks the history's shape against the states and returns its density (the root term
// from rootLaw; no density when rate is empty). nodeStates/bpStates as the samplers take them.
inline double Score(const Quorvane& q, double** nodeStates, double** bpStates, int** nb,
                    double*** absc, int*** st, const Rates& rate, const std::vector<const double*>& rootLaw,
                    bool absentWhenEmpty = true,
                    std::vector<std::vector<double>>* perArea = nullptr) {
  double total_ = 0;
  // perArea[area][site] receives the terms of each area (root terms excluded)
  if (perArea) perArea->assign(q.nbBP + 1, std::vector<double>(q.Nsite, 0.0));
  auto add = [&](int area, int s, double term) {
    total_ += term;
    if (perArea) (*perArea)[area][s] += term;
  };
  const std::vector<int> top = TopAreas(q);
  const int root = q.branchRoot->indexTipNode;
  for (int s = 0; s < q.Nsite; s++) {
    EXPECT_EQ(nb[root][s], 1);
    EXPECT_EQ(absc[root][s][0], 0.0);
    EXPECT_EQ(st[root][s][0], static_cast<int>(nodeStates[root][s]));
    if (rate) total_ += std::log(rootLaw[s][st[root][s][0]]);
    for (int i = 0; i < q.Nnode; i++) {
      if (i == root) continue;
      const Branch& b = q.branchTree[i];
      const double L = *b.branchLenght;
      const double r = q.rate[s];
      // the stops: each breakpoint (state entered there), then the bottom
      std::vector<std::pair<double, int>> stops;
      std::vector<int> areas{top[i]};
      for (const auto& bp : BreakpointsOn(q, i)) {
        stops.push_back({bp.position, static_cast<int>(bpStates[bp.slot - 1][s])});
        areas.push_back(bp.slot);
      }
      stops.push_back({L, static_cast<int>(nodeStates[i][s])});
      int x = static_cast<int>(nodeStates[b.upB->indexTipNode][s]);
      double t = 0;
      int e = 0;
      for (size_t seg = 0; seg < stops.size(); seg++) {
        const int area = areas[seg];
        for (; e < nb[i][s] && absc[i][s][e] < stops[seg].first; e++) {
          EXPECT_GE(absc[i][s][e], t) << "events out of order on branch " << i;
          const int y = st[i][s][e];
          if (rate) add(area, s, rate(area, x, x) * r * (absc[i][s][e] - t) + std::log(rate(area, x, y)));
          x = y;
          t = absc[i][s][e];
        }
        if (rate) add(area, s, rate(area, x, x) * r * (stops[seg].first - t));
        t = stops[seg].first;
        EXPECT_EQ(x, stops[seg].second) << "branch " << i << " site " << s << " stop " << seg;
      }
      EXPECT_EQ(e, nb[i][s]) << "event at or below the bottom of branch " << i;
      if (nb[i][s] == 0 && absentWhenEmpty) {
        EXPECT_EQ(absc[i][s], nullptr);
      }
    }
  }
  return total_;
}

}  // namespace reader

#endif
