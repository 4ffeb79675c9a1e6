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

#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "AncestralDraw.h"
#include "AncestralSteps.h"
#include "Fatal.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace {

using ancestral::Boundary;
using ancestral::PostValues;

enum class Space { Full, Zip };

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

  // The pruning pass of the site at its rate and factor in force.
  void Prune(int site) {
    if (space == Space::Full) {
      engines::BranchModeBP(s, s.branchRoot, site, s.rate[site], s.rateFactor);
    } else {
      engines::BranchZipCATBP(s, s.branchRoot, site, s.rate[site], s.rateFactor);
    }
  }

  ancestral::RootLikelihood RootLikelihood(int site) const {
    const double* pi = RootLaw(site);
    double sum = 0;
    for (int y = 0; y < States(site); y++) sum += s.branchRoot->partialL[y] * pi[y];
    return {sum, engines::BranchScale(s, s.branchRoot)};
  }

  int DrawRoot(int site) {
    const int K = States(site);
    const double* pi = RootLaw(site);
    for (int y = 0; y < K; y++) weights[y] = pi[y] * s.branchRoot->partialL[y];
    const int x = ancestral::DrawStateIndex(weights.data(), K);
    if (x >= 0) return x;
    Fatal(std::string("ERROR in ") + Name() + ": no root state can be drawn at site " +
          std::to_string(site) + " (the weights sum to zero or are not finite)\n");
  }

  void BottomPartial(int site, const Branch* b) {
    ancestral::BottomVector(b, space == Space::Full ? s.Data : s.ZipData, site, States(site),
                            bottom.data());
  }

  // psub[y] = P(x -> y) under the F81 law pi with survival e.
  void Transition(const double* pi, int x, double e, int K) {
    for (int y = 0; y < K; y++) psub[y] = pi[y] * (1 - e);
    psub[x] += e;
  }

  int DrawEndState(int K) {
    const int y = ancestral::DrawStateIndex(weights.data(), K);
    if (y >= 0) return y;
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
    // the branch's own terms, then the left subtree's, then the right one's
    if (b->leftB != nullptr) {
      result += Sample(site, b->leftB, x);
      result += Sample(site, b->rightB, x);
    }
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
  ancestral::RequireBuffers(s, ancNode, ancBP);
  CatBPWalk walk(s, space, ancNode, ancBP);
  LikelihoodPass pass(s);
  TransitionCache& cache = s.Work().cache;
  if (p.GammaNcat != 0) s.DiscCateRate();
  if (space == Space::Full) EnsureFullCaches(s);
  std::vector<double> categoryWeight(s.NRateMode > 0 ? s.NRateMode : 1);
  ancestral::SitePruning pruned(s, s.Mode, s.Nmode, static_cast<int>(categoryWeight.size()), false);
  const int root = s.branchRoot->indexTipNode;
  double R = 0;
  for (int j = 0; j < s.Nsite; j++) {
    s.rateFactor = s.ModeRateFactor[s.Mode[j]];
    int category = 0;
    if (p.GammaNcat != 0) {
      const bool fromPrior = space == Space::Zip ? false
                             : post             ? post->priorRate == Yes
                                                : p.doSimulation == Yes;
      category = ancestral::ChooseRateCategory(s, j, fromPrior, post, categoryWeight, [&](int k) {
        return pruned.At(s, j, k, [&] {
          walk.Prune(j);
          return walk.RootLikelihood(j);
        });
      });
    }
    cache.SetCategory(category);
    const bool invariable = ancestral::DrawInvariable(s, post);
    pruned.PlaceForDraws(s, j, category, [&] { walk.Prune(j); });
    const int x = post && post->priorRootSate == No
                      ? ancestral::GivenRootState(*post, j, walk.States(j), walk.Name())
                      : walk.DrawRoot(j);
    ancNode[root][j] = x;
    const double siteProba =
        invariable ? (ancestral::FillInvariable(s.branchRoot, j, x, ancNode, ancBP), 0.0)
                   : walk.Sample(j, s.branchRoot, x);
    R += std::log(walk.RootLaw(j)[x]);
    R += siteProba;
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
