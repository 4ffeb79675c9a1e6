#ifndef MAPPING_TEST_FIXTURE_H
#define MAPPING_TEST_FIXTURE_H

// Small model states built by hand for the mapping tests: a four-taxon DNA alignment, a
// rooted tree with breakpoints (two on one branch, so that an area ends inside a branch),
// the process of each breakpoint area, and node and breakpoint states that a history can
// join. Also an independent reader of event tables.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HandBuiltState.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"

namespace fixture {

// T0 A C G T A - A   site 0: {A, C} + pooled   site 3: {T, A} + pooled
// T1 A C G A C G C   site 1: {C, G} + pooled   site 4: all four observed
// T2 A G G T G G G   site 2: {G, T} + pooled   site 5: {G} + pooled, one cell missing
// T3 C G T A T G A                              site 6: {A, C, G} + pooled (T alone)
inline const std::vector<std::vector<int>> kData = {{0, 1, 2, 3, 0, -1, 0},
                                                    {0, 1, 2, 0, 1, 2, 1},
                                                    {0, 2, 2, 3, 2, 2, 2},
                                                    {1, 2, 3, 0, 3, 2, 0}};

// Nodes 0..3 leaves, 4 = (0, 1), 5 = (2, 3), 6 the root = (4, 5).
inline const std::vector<int> kParent = {4, 4, 5, 5, 6, 6, -1};
inline const std::vector<double> kLength = {0.3, 0.5, 0.2, 0.7, 0.4, 0.6, 0};

struct BreakpointSpec {
  int branch;
  double abscisse;
};
// Slot 1 and 3 on branch 4 (area 1 ends inside it), slot 2 on leaf branch 0, slot 4 on leaf
// branch 3.
inline const std::vector<BreakpointSpec> kBreakpoints = {{4, 0.4}, {0, 0.5}, {4, 0.8}, {3, 0.3}};

enum class Form { Matrix, Poisson, Zip };

struct Built {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
  Quorvane& q() { return *state; }
};

inline std::vector<double> RandomComposition(int n) {
  std::vector<double> v(n);
  double sum = 0;
  for (double& x : v) {
    x = 0.2 + Random::Uniform();
    sum += x;
  }
  for (double& x : v) x /= sum;
  return v;
}

inline void AddBreakpoint(Quorvane& q, int k, int branch, double abscisse) {
  handbuilt::AddBreakpoint(q, k, branch, abscisse, RandomComposition(q.Nstate));
}

// Compressed profile of every live area and site (and above the root), with the full
// profiles they stand for, one mode for every site.
inline void SetZipProfiles(Quorvane& q) {
  MCParameters& p = *q.mParam;
  // The profiles are set here by hand, as the likelihood keeps them while the
  // breakpoint side of the model switch has a weight.
  p.BPIModelSwitch = 1;
  q.Nmode = 1;
  for (int s = 0; s < q.Nsite; s++) q.Mode[s] = 0;
  q.CATBPstationary.assign(BPslotNumber, std::vector<std::vector<double>>(q.NmodeMax));
  q.createZipCATBPstationary();
  auto zip = [&](const std::vector<double>& full, int s, double* out) {
    for (int z = 0; z < p.ZipSize[s]; z++) out[z] = 0;
    for (int k = 0; k < p.OrbitSize[s]; k++) out[k] = full[p.Indices[s][k]];
    for (int x = 0; x < q.Nstate; x++)
      if (!p.Orbit[s][x]) out[p.OrbitSize[s]] += full[x];
  };
  for (int k = 0; k <= q.nbBP; k++) {
    q.CATBPstationary[k][0] = RandomComposition(q.Nstate);
    for (int s = 0; s < q.Nsite; s++) zip(q.CATBPstationary[k][0], s, q.ZipCATBPstationary[k][s]);
  }
  q.CATBPbeforeRoot.assign(q.NmodeMax, std::vector<double>());
  q.CATBPbeforeRoot[0] = RandomComposition(q.Nstate);
  q.ZipCATBPbeforeRoot.assignRagged(p.ZipSize.data(), q.Nsite, 0.0);
  for (int s = 0; s < q.Nsite; s++) zip(q.CATBPbeforeRoot[0], s, q.ZipCATBPbeforeRoot[s]);
}

// A state of the given form; breakpoints as kBreakpoints (or none), before-root law on
// request. Draws its random values from the process-wide generator after seeding it.
inline Built Build(Form form, bool withBreakpoints, bool beforeRoot, int seed = 7) {
  class Random seeder(seed);
  Built b;
  b.param = handbuilt::Parameters(4, kData);
  MCParameters& p = *b.param;
  p.ModeFastCompute = form == Form::Zip ? Yes : No;
  p.RefFastCompute = form == Form::Matrix ? No : Yes;
  p.doMappSamp = Yes;
  b.state = std::make_unique<Quorvane>(b.param.get());
  Quorvane& q = *b.state;
  q.IsInitMatrixBP = form == Form::Matrix ? Yes : No;
  q.IsInitBPbeforeRoot = beforeRoot ? Yes : No;
  q.BPbeforeRoot = RandomComposition(q.Nstate);
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = 0.5 + Random::Uniform();
  handbuilt::InstallTree(q, kParent, kLength);
  AddBreakpoint(q, 0, q.branchRoot->indexTipNode, 0);
  if (withBreakpoints) {
    int k = 1;
    for (const auto& bp : kBreakpoints) AddBreakpoint(q, k++, bp.branch, bp.abscisse);
  }
  for (int s = 0; s < q.Nsite; s++) q.rate[s] = 0.6 + 1.5 * Random::Uniform();
  if (form == Form::Zip) SetZipProfiles(q);
  return b;
}

// Node and breakpoint states a history can join: leaves carry their data (a random state
// for a missing cell), everything else a random state; in the compressed form, zip states.
struct States {
  double** node = nullptr;
  double** bp = nullptr;
  Quorvane* q = nullptr;
  States(Quorvane& state, bool zip) : q(&state) {
    node = state.newMornavalNodeBuffer();
    bp = state.newMornavalBPbuffer();
    for (int s = 0; s < state.Nsite; s++) {
      const int n = zip ? state.mParam->ZipSize[s] : state.Nstate;
      for (int i = 0; i < state.Nnode; i++) {
        int x = static_cast<int>(Random::Uniform() * n);
        if (i < state.Ntaxa) {
          const int datum = zip ? state.ZipData[i][s] : state.Data[i][s];
          if (datum >= 0) x = datum;
        }
        node[i][s] = x;
      }
      for (int k = 0; k < state.nbBP; k++) bp[k][s] = static_cast<int>(Random::Uniform() * n);
    }
  }
  ~States() {
    q->deleteMornavalNodeBuffer(node);
    q->deleteMornavalBPbuffer(bp);
  }
  States(const States&) = delete;
  States& operator=(const States&) = delete;
};

// Fresh event tables, released with the state's operations.
struct Tables {
  Quorvane* q;
  int** nb;
  double*** absc;
  int*** st;
  explicit Tables(Quorvane& state)
      : q(&state),
        nb(state.newFULLmappingNBsub()),
        absc(state.newFULLmappingAbsc()),
        st(state.newFULLmappingState()) {}
  ~Tables() {
    q->deleteFULLmappingNBsub(nb);
    q->deleteFULLmappingAbsc(absc);
    q->deleteFULLmappingState(st);
  }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;
};

// Releases a state's stored history and density buffers through its operations
// (the state would release them when it goes).
inline void ReleaseStore(Quorvane& q) {
  if (q.MAPPnbSub != nullptr) q.deleteFULLmapp();
  q.deleteFULLmappProbaBuffers();
}

}  // namespace fixture

#endif
