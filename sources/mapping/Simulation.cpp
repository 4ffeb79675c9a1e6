// Simulation of a replicate alignment from one model state: the ancestral
// samplers run with every cell of the alignment missing, so they draw every
// node, leaves included, from the model alone, and the leaf states become the
// new alignment. Site modes, rates and root states come from their prior or
// from one posterior draw given the current data, as three switches say.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

enum class Family { CatBP, PoissonBP, MatrixBP };

Family FamilyOf(const MCParameters& p) {
  if (p.RefFastCompute == No) return Family::MatrixBP;
  return p.ModeFastCompute == Yes ? Family::CatBP : Family::PoissonBP;
}

// Runs one sampler on fresh buffers, drops its log-probability and the
// breakpoint buffer, and hands back the node buffer.
template <class Sampler>
double** RunOnNewBuffers(Quorvane& s, Sampler sampler) {
  double** node = s.newMornavalNodeBuffer();
  double** bp = s.newMornavalBPbuffer();
  sampler(node, bp);
  s.deleteMornavalBPbuffer(bp);
  return node;
}

// New site modes drawn from mode weights w ~ Dirichlet: flat when the chain
// simulates its own data, else the current site counts plus one.
void DrawSiteModes(Quorvane& s, Switch askforsim) {
  const int M = s.Nmode;
  std::vector<double> centre(M);
  double c;
  if (askforsim == Yes) {
    c = M;
    for (int m = 0; m < M; m++) centre[m] = 1.0 / M;
  } else {
    s.UpdateModes();
    c = M + s.Nsite;
    for (int m = 0; m < M; m++) centre[m] = (s.SiteNumber[m] + 1) / c;
  }
  std::vector<double> w(M);
  Random::Dirichlet(w.data(), centre.data(), c, M);
  for (int m = 1; m < M; m++) w[m] += w[m - 1];
  for (int site = 0; site < s.Nsite; site++) {
    const double u = Random::Uniform();
    int chosen = -1;
    for (int m = 0; m < M; m++) {
      if (u <= w[m]) {
        chosen = m;
        break;
      }
    }
    if (chosen < 0) {
      std::cerr << "ERROR in simulateData, cannot choose a mode according to weight\n";
      std::cerr.flush();
      FatalExit();
    }
    s.Mode[site] = chosen;
  }
  // The combined caches may not exist yet when no posterior run came first.
  if (s.IsInitBPbeforeRoot == Yes && s.CATBPbeforeRoot.empty()) s.resizeCATBPbeforeRoot();
  if (s.CATBPstationary.empty()) s.resizeCATBPstationary();
  s.updateCATBPbeforeRoot();
  s.updateCATBPstationary();
  s.UpdateModes();
}

}  // namespace

double** Quorvane::simulateDataPoissonCATBP() {
  return RunOnNewBuffers(*this, [this](double** n, double** b) { mornavalCatBP(n, b); });
}

double** Quorvane::simulateDataPoissonBP() {
  return RunOnNewBuffers(*this, [this](double** n, double** b) { mornavalPoissonWithBP(n, b); });
}

double** Quorvane::simulateDataMatrixBP() {
  return RunOnNewBuffers(*this, [this](double** n, double** b) { mornavalMatrixWithBP(n, b); });
}

double** Quorvane::simulateDataPoissonCATBPwithPostValues(Switch priorCAT, Switch priorRate,
                                                          Switch priorRootSate, int* truecat,
                                                          double* truerate, int* truerootState) {
  return RunOnNewBuffers(*this, [&](double** n, double** b) {
    mornavalCatBPwithPostValues(n, b, priorCAT, priorRate, priorRootSate, truecat, truerate,
                                truerootState);
  });
}

double** Quorvane::simulateDataPoissonBPwithPostValues(Switch priorCAT, Switch priorRate,
                                                       Switch priorRootSate, int* truecat,
                                                       double* truerate, int* truerootState) {
  return RunOnNewBuffers(*this, [&](double** n, double** b) {
    mornavalPoissonWithBPwithPostValues(n, b, priorCAT, priorRate, priorRootSate, truecat,
                                        truerate, truerootState);
  });
}

double** Quorvane::simulateDataMatrixBPwithPostValues(Switch priorCAT, Switch priorRate,
                                                      Switch priorRootSate, int* truecat,
                                                      double* truerate, int* truerootState) {
  return RunOnNewBuffers(*this, [&](double** n, double** b) {
    mornavalMatrixWithBPwithPostValues(n, b, priorCAT, priorRate, priorRootSate, truecat,
                                       truerate, truerootState);
  });
}

double** Quorvane::simulateData(Switch priorCAT, Switch priorRate, Switch priorRootSate) {
  MCParameters& p = *mParam;
  const Family family = FamilyOf(p);
  const Switch askforsim = p.doSimulation;
  std::vector<int> truecat(Nsite, 0);
  std::vector<double> truerate(Nsite, 0.0);
  std::vector<int> truerootState(Nsite, 0);

  // 1. a posterior draw given the current data, kept as the true values
  if (priorCAT == No || priorRate == No || priorRootSate == No) {
    p.doSimulation = No;
    double** first = family == Family::CatBP     ? simulateDataPoissonCATBP()
                     : family == Family::PoissonBP ? simulateDataPoissonBP()
                                                   : simulateDataMatrixBP();
    const int root = branchRoot->indexTipNode;
    for (int s = 0; s < Nsite; s++) {
      truerootState[s] = static_cast<int>(first[root][s]);
      truerate[s] = rate[s];
      truecat[s] = Mode[s];
    }
    deleteMornavalNodeBuffer(first);
    p.doSimulation = askforsim;
  }

  // 2. the alignment becomes wholly missing, so the samplers simulate forward
  for (int i = 0; i < Ntaxa; i++) std::fill(Data[i].begin(), Data[i].end(), -1);

  if (family == Family::CatBP && priorCAT == Yes) DrawSiteModes(*this, askforsim);

  // 3. the forward draw
  p.doSimulation = Yes;
  double** node;
  switch (family) {
    case Family::CatBP:
      node = simulateDataPoissonCATBPwithPostValues(priorCAT, priorRate, priorRootSate,
                                                    truecat.data(), truerate.data(),
                                                    truerootState.data());
      break;
    case Family::PoissonBP:
      node = simulateDataPoissonBPwithPostValues(priorCAT, priorRate, priorRootSate,
                                                 truecat.data(), truerate.data(),
                                                 truerootState.data());
      break;
    default:
      node = simulateDataMatrixBPwithPostValues(priorCAT, priorRate, priorRootSate,
                                                truecat.data(), truerate.data(),
                                                truerootState.data());
      break;
  }

  // 4. the leaf states are the new alignment
  for (int i = 0; i < Ntaxa; i++) {
    for (int s = 0; s < Nsite; s++) Data[i][s] = static_cast<int>(node[i][s]);
  }
  p.doSimulation = askforsim;
  return node;
}

void Quorvane::simulatePseudoData() {
  MCParameters& p = *mParam;
  std::cout << "doSimulation\n";
  std::cout.flush();
  double** node = simulateData(Yes, Yes, Yes);
  deleteMornavalNodeBuffer(node);
  writeDataKestrin();
  if (p.ModeFastCompute == Yes) {
    p.RegisterWithData();
    deleteZipCATBPbeforeRoot();
    deleteZipCATBPstationary();
    createZipCATBPbeforeRoot();
    createZipCATBPstationary();
    updateZipCATBPbeforeRootForAllSite();
    for (int m = 0; m < Nmode; m++) updateZipCATBPstationaryForMode(m);
  }
  p.doSimulation = No;
}
