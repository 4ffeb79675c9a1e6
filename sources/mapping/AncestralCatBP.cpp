// Ancestral node and breakpoint states under CAT+BP: a site of mode m below
// breakpoint b follows the Poisson process whose stationary is the combined
// composition of b and m, its time scaled by the mode's rate factor.
//
// Two state spaces: the full alphabet (combined compositions CATBPstationary,
// data from Data; serves the simulation) and each site's compressed alphabet
// (ZipCATBPstationary, data from ZipData; serves the substitution mapping).
// Per site: the rate category (with discrete gamma), one pruning pass, the
// root state, then every node and breakpoint from the top down, left child
// first, each branch segment by segment; a segment of duration exactly 0 copies
// the state above without consuming a uniform.

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "AncestralDraw.h"
#include "Fatal.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace {

using ancestral::Draw;
using ancestral::DrawByWeights;
using ancestral::DrawOutcome;

enum class Space { Full, Zip };

struct PostValues {
  Switch priorRate;
  Switch priorRootSate;
  const double* truerate;
  const int* truerootState;
};

double Boundary(const Branch* b, int k) {
  if (k == 0) return 0;
  if (k > b->nbBP) return 1;
  return b->branchBPs[k]->abscisse;
}

// Survival term of segment k of a branch of length L at rate r and factor f:
// the whole branch when it has no breakpoint, else the segment's fraction.
double Survival(const Branch* b, int k, double f, double L, double r) {
  if (b->nbBP == 0) return std::exp(-f * L * r);
  return std::exp(-(Boundary(b, k + 1) - Boundary(b, k)) * f * L * r);
}

class CatBPWalk {
 public:
  CatBPWalk(Quorvane& state, Space space, double** ancNode, double** ancBP)
      : s(state),
        space(space),
        ancNode(ancNode),
        ancBP(ancBP),
        psub(state.Nstate),
        weights(state.Nstate),
        bottom(state.Nstate) {}

  const char* Name() const { return space == Space::Full ? "mornavalCatBP" : "mornavalZipCATBP"; }

  int States(int site) const { return space == Space::Full ? s.Nstate : s.mParam->ZipSize[site]; }

  // Composition of the area of breakpoint slot k at a site.
  const double* AreaLaw(int k, int site) const {
    if (space == Space::Full) return s.CATBPstationary[k][s.Mode[site]].data();
    return s.ZipCATBPstationary[k][site];
  }

  const double* RootLaw(int site) const {
    if (s.IsInitBPbeforeRoot == Yes) {
      return space == Space::Full ? s.CATBPbeforeRoot[s.Mode[site]].data()
                                  : s.ZipCATBPbeforeRoot[site];
    }
    return AreaLaw(0, site);
  }

  void Prune(int site) {
    if (space == Space::Full) {
      s.pruningModeBP(s.branchRoot, site);
    } else {
      s.pruningZipCATBP(s.branchRoot, site);
    }
  }

  double RootLikelihood(int site) const {
    const double* pi = RootLaw(site);
    double sum = 0;
    for (int y = 0; y < States(site); y++) sum += s.branchRoot->partialL[y] * pi[y];
    return sum;
  }

  int DrawRoot(int site) {
    const int K = States(site);
    const double* pi = RootLaw(site);
    for (int y = 0; y < K; y++) weights[y] = pi[y] * s.branchRoot->partialL[y];
    const Draw d = DrawByWeights(weights.data(), K);
    if (d.outcome == DrawOutcome::Chosen) return d.index;
    if (d.outcome == DrawOutcome::Rounding) return ancestral::LastPositive(weights.data(), K);
    Fatal(std::string("ERROR in ") + Name() + ": no root state can be drawn at site " +
          std::to_string(site) + " (the weights sum to zero or are not finite)\n");
  }

  void BottomPartial(int site, const Branch* b) {
    const int K = States(site);
    if (b->leftB == nullptr) {
      const int datum = space == Space::Full ? s.Data[b->indexTipNode][site]
                                             : s.ZipData[b->indexTipNode][site];
      for (int y = 0; y < K; y++) bottom[y] = (datum == -1 || datum == y) ? 1 : 0;
      return;
    }
    for (int y = 0; y < K; y++) bottom[y] = b->leftB->partialL[y] * b->rightB->partialL[y];
  }

  // psub[y] = P(x -> y) under the F81 law pi with survival e.
  void Transition(const double* pi, int x, double e, int K) {
    for (int y = 0; y < K; y++) psub[y] = pi[y] * (1 - e);
    psub[x] += e;
  }

  int DrawEndState(int K) {
    const Draw d = DrawByWeights(weights.data(), K);
    if (d.outcome == DrawOutcome::Chosen) return d.index;
    if (d.outcome == DrawOutcome::Rounding) return ancestral::LastPositive(weights.data(), K);
    std::cerr << "cannot found endstate \n";
    std::cerr.flush();
    FatalExit();
  }

  double Sample(int site, Branch* b, int x) {
    if (b == s.branchRoot) return Sample(site, b->leftB, x) + Sample(site, b->rightB, x);
    const int K = States(site);
    const double L = *b->branchLenght;
    const double r = s.rate[site];
    const double f = s.rateFactor;
    const int n = b->nbBP;
    BottomPartial(site, b);
    double result = 0;
    for (int k = 0; k <= n; k++) {
      const double* below = k < n ? b->branchBPs[k + 1]->partialL.data() : bottom.data();
      double* slot = k < n ? &ancBP[b->branchBPs[k + 1]->indexBPall - 1][site]
                           : &ancNode[b->indexTipNode][site];
      if (n > 0 && Boundary(b, k + 1) - Boundary(b, k) == 0) {
        *slot = x;
        continue;
      }
      Transition(AreaLaw(b->branchBPs[k]->indexBPall, site), x, Survival(b, k, f, L, r), K);
      for (int y = 0; y < K; y++) weights[y] = psub[y] * below[y];
      const int y = DrawEndState(K);
      *slot = y;
      result += std::log(psub[y]);
      x = y;
    }
    if (b->leftB != nullptr) result += Sample(site, b->leftB, x) + Sample(site, b->rightB, x);
    return result;
  }

  int StateAt(double value, int site) const {
    const int y = static_cast<int>(std::trunc(value));
    if (y < 0 || y >= States(site)) {
      Fatal("ERROR in mornavalZipCATBPprobaMapping: stored state " + std::to_string(value) +
            " at site " + std::to_string(site) + " is not a state of the compressed alphabet\n");
    }
    return y;
  }

  double Density(int site, Branch* b) {
    if (b == s.branchRoot) return Density(site, b->leftB) + Density(site, b->rightB);
    const double L = *b->branchLenght;
    const double r = s.rate[site];
    const double f = s.rateFactor;
    const int n = b->nbBP;
    int x = StateAt(ancNode[b->upB->indexTipNode][site], site);
    double result = 0;
    for (int k = 0; k <= n; k++) {
      const int y = k < n ? StateAt(ancBP[b->branchBPs[k + 1]->indexBPall - 1][site], site)
                          : StateAt(ancNode[b->indexTipNode][site], site);
      const double e = Survival(b, k, f, L, r);
      const double* pi = AreaLaw(b->branchBPs[k]->indexBPall, site);
      const double p = pi[y] * (1 - e) + (x == y ? e : 0);
      result += p > 0 ? std::log(p) : -std::numeric_limits<double>::infinity();
      x = y;
    }
    if (b->leftB != nullptr) result += Density(site, b->leftB) + Density(site, b->rightB);
    return result;
  }

 private:
  Quorvane& s;
  Space space;
  double** ancNode;
  double** ancBP;
  std::vector<double> psub, weights, bottom;
};

// The caller hands in a node buffer, and a breakpoint buffer whenever the
// tree has breakpoints (Quorvane::newMornavalBPbuffer gives none only then).
void RequireBuffers(const Quorvane& s, double** ancNode, double** ancBP) {
  if (ancNode == nullptr || (s.nbBP > 0 && ancBP == nullptr)) {
    Fatal("ERROR in the ancestral samplers: a node-state buffer, and a breakpoint-state buffer "
          "for the " + std::to_string(s.nbBP) + " breakpoints, must be given\n");
  }
}

// Creates the full-alphabet caches the sampler reads when they are missing.
void EnsureFullCaches(Quorvane& s) {
  if (s.IsInitBPbeforeRoot == Yes && s.CATBPbeforeRoot.empty()) {
    s.resizeCATBPbeforeRoot();
    s.updateCATBPbeforeRoot();
  }
  if (s.CATBPstationary.empty()) {
    s.resizeCATBPstationary();
    s.updateCATBPstationary();
  }
}

double SampleAll(Quorvane& s, Space space, double** ancNode, double** ancBP,
                 const PostValues* post) {
  MCParameters& p = *s.mParam;
  RequireBuffers(s, ancNode, ancBP);
  CatBPWalk walk(s, space, ancNode, ancBP);
  LikelihoodPass pass(s);
  TransitionCache& cache = s.Work().cache;
  if (p.GammaNcat != 0) s.DiscCateRate();
  if (space == Space::Full) EnsureFullCaches(s);
  std::vector<double> categoryWeight(s.NRateMode > 0 ? s.NRateMode : 1);
  const int root = s.branchRoot->indexTipNode;
  double R = 0;
  for (int j = 0; j < s.Nsite; j++) {
    s.rateFactor = s.ModeRateFactor[s.Mode[j]];
    int category = 0;
    if (p.GammaNcat != 0) {
      const int K = s.NRateMode;
      const bool fromPrior = space == Space::Zip ? false
                             : post             ? post->priorRate == Yes
                                                : p.doSimulation == Yes;
      if (fromPrior) {
        category = std::min(static_cast<int>(Random::Uniform() * K), K - 1);
        s.rate[j] = s.ModeRate[category];
      } else if (post) {
        s.rate[j] = post->truerate[j];
        category = -1;
      } else {
        for (int k = 0; k < K; k++) {
          s.rate[j] = s.ModeRate[k];
          cache.SetCategory(k);
          walk.Prune(j);
          categoryWeight[k] = walk.RootLikelihood(j);
        }
        const Draw d = DrawByWeights(categoryWeight.data(), K);
        category = d.outcome == DrawOutcome::Chosen ? d.index : K - 1;
        s.rate[j] = s.ModeRate[category];
      }
    }
    cache.SetCategory(category);
    walk.Prune(j);
    int x;
    if (post && post->priorRootSate == No) {
      x = post->truerootState[j];
      if (x < 0 || x >= walk.States(j)) {
        Fatal(std::string("ERROR in ") + walk.Name() + ": given root state " + std::to_string(x) +
              " at site " + std::to_string(j) + " is not a state of the alphabet\n");
      }
    } else {
      x = walk.DrawRoot(j);
    }
    ancNode[root][j] = x;
    const double siteProba = walk.Sample(j, s.branchRoot, x);
    R += std::log(walk.RootLaw(j)[x]) + siteProba;
  }
  cache.SetCategory(0);
  return R;
}

}  // namespace

double Quorvane::mornavalCatBP(double** ancNode, double** ancBP) {
  return SampleAll(*this, Space::Full, ancNode, ancBP, nullptr);
}

double Quorvane::mornavalCatBPwithPostValues(double** ancNode, double** ancBP, Switch,
                                             Switch priorRate, Switch priorRootSate, int*,
                                             double* truerate, int* truerootState) {
  const PostValues post{priorRate, priorRootSate, truerate, truerootState};
  return SampleAll(*this, Space::Full, ancNode, ancBP, &post);
}

double Quorvane::mornavalZipCATBP(double** ancNode, double** ancBP) {
  return SampleAll(*this, Space::Zip, ancNode, ancBP, nullptr);
}

double Quorvane::mornavalCatBPBranchPropagator(int site, Branch* branch, int upState,
                                               double** ancNode, double** ancBP) {
  CatBPWalk walk(*this, Space::Full, ancNode, ancBP);
  return walk.Sample(site, branch, upState);
}

double Quorvane::mornavalZipCATBPBranchPropagator(int site, Branch* branch, int upState,
                                                  double** ancNode, double** ancBP) {
  CatBPWalk walk(*this, Space::Zip, ancNode, ancBP);
  return walk.Sample(site, branch, upState);
}

double Quorvane::mornavalZipCATBPprobaMapping(double** ancNode, double** ancBP) {
  CatBPWalk walk(*this, Space::Zip, ancNode, ancBP);
  const int root = branchRoot->indexTipNode;
  double R = 0;
  for (int j = 0; j < Nsite; j++) {
    rateFactor = ModeRateFactor[Mode[j]];
    R += std::log(walk.RootLaw(j)[walk.StateAt(ancNode[root][j], j)]);
    R += mornavalZipCATBPprobaMappingBranchPropagator(j, branchRoot, ancNode, ancBP);
  }
  return R;
}

double Quorvane::mornavalZipCATBPprobaMappingBranchPropagator(int site, Branch* branch,
                                                              double** ancNode, double** ancBP) {
  CatBPWalk walk(*this, Space::Zip, ancNode, ancBP);
  return walk.Density(site, branch);
}
