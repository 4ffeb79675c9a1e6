#ifndef DRAWING_SMALL_TREE_H
#define DRAWING_SMALL_TREE_H

// The three-taxon state of the writers' tests: ((X,Y),Z) with node indices
// X 0, Y 1, Z 2, (X,Y) 3 and the root 4; lengths X 0.1, Y 0.2, Z 0.3, (X,Y)
// 0.05. Also event tables that the tests fill by hand.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HandBuiltState.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace smalltree {

struct Built {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
  Quorvane& q() { return *state; }
};

inline Built Build(int nstate, const std::vector<std::vector<int>>& data) {
  Built b;
  b.param = handbuilt::Parameters(nstate, data);
  b.param->SpeciesNames = {"X", "Y", "Z"};
  b.param->DataFileSpec = "small.nex";
  b.state = std::make_unique<Quorvane>(b.param.get());
  Quorvane& q = *b.state;
  handbuilt::InstallTree(q, {3, 3, 4, 4, -1}, {0.1, 0.2, 0.3, 0.05, 0});
  // (X,Y) is the root's left child
  std::swap(q.tree[4].left, q.tree[4].right);
  q.SetBranchTree(q.tree.data());
  return b;
}

// Event tables [node][site] that own their events, with the state's layout
// (int**, double***, int***) for the writers.
class Events {
 public:
  Events(int nnode, int nsite)
      : absc_(nnode, std::vector<std::vector<double>>(nsite)),
        states_(nnode, std::vector<std::vector<int>>(nsite)),
        nbRows_(nnode, std::vector<int>(nsite, 0)) {}
  void Add(int node, int site, double absc, int state) {
    absc_[node][site].push_back(absc);
    states_[node][site].push_back(state);
    nbRows_[node][site]++;
  }
  void SetAbscissa(int node, int site, int k, double absc) { absc_[node][site][k] = absc; }
  int** nb() {
    Refresh();
    return nb_.data();
  }
  double*** absc() {
    Refresh();
    return abscView_.data();
  }
  int*** state() {
    Refresh();
    return stateView_.data();
  }

 private:
  void Refresh() {
    const std::size_t n = absc_.size();
    nb_.assign(n, nullptr);
    abscRows_.assign(n, {});
    stateRows_.assign(n, {});
    abscView_.assign(n, nullptr);
    stateView_.assign(n, nullptr);
    for (std::size_t i = 0; i < n; i++) {
      nb_[i] = nbRows_[i].data();
      for (std::size_t s = 0; s < absc_[i].size(); s++) {
        abscRows_[i].push_back(absc_[i][s].data());
        stateRows_[i].push_back(states_[i][s].data());
      }
      abscView_[i] = abscRows_[i].data();
      stateView_[i] = stateRows_[i].data();
    }
  }
  std::vector<std::vector<std::vector<double>>> absc_;
  std::vector<std::vector<std::vector<int>>> states_;
  std::vector<std::vector<int>> nbRows_;
  std::vector<int*> nb_;
  std::vector<std::vector<double*>> abscRows_;
  std::vector<std::vector<int*>> stateRows_;
  std::vector<double**> abscView_;
  std::vector<int**> stateView_;
};

// A double[rows][cols] buffer with row pointers, as the drawing takes ancestral states.
class Buffer {
 public:
  Buffer(int rows, int cols, double fill) : cells_(rows, std::vector<double>(cols, fill)) {
    for (auto& r : cells_) ptrs_.push_back(r.data());
  }
  double** rows() { return ptrs_.data(); }
  double* operator[](int i) { return cells_[i].data(); }

 private:
  std::vector<std::vector<double>> cells_;
  std::vector<double*> ptrs_;
};

}  // namespace smalltree

#endif
