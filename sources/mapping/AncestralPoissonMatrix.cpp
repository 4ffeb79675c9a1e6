// Ancestral node and breakpoint states under the Poisson process with
// breakpoints (each breakpoint's composition; a substitution jumps to a state
// drawn from it) and under the matrix process (each breakpoint's own matrix).
//
// Per site: the rate category (with discrete gamma), one pruning pass, the root
// state, then every node and breakpoint from the top of the tree down, left
// child first, each branch segment by segment from its top. A state below a
// segment is drawn with weights P(x -> s) B(s), B the partial likelihood that
// the pruning pass left below the segment; the log term booked is log P(x -> s),
// so the sum over a site is the log-probability of the drawn states under the
// model, which mornavalProbaMapping recomputes for given states.

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "AncestralBlockPruning.h"
#include "AncestralDraw.h"
#include "AncestralRowCache.h"
#include "AncestralSteps.h"
#include "Fatal.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SubMatrix.h"

namespace {

using ancestral::Boundary;
using ancestral::PostValues;

enum class Process { Poisson, Matrix };

// Duration of segment k of a branch of length L at site rate r.
double SegmentTime(const Branch* b, int k, double L, double r) {
  return r * L * (Boundary(b, k + 1) - Boundary(b, k));
}

// One walk over the branch tree for one sampler call; holds the scratch vectors.
class BPWalk {
 public:
  BPWalk(Quorvane& state, Process process, double** ancNode, double** ancBP)
      : s(state),
        process(process),
        ancNode(ancNode),
        ancBP(ancBP),
        row(state.Nstate),
        weights(state.Nstate),
        bottom(state.Nstate),
        expo(state.Nstate) {}

  const char* Name() const {
    return process == Process::Poisson ? "mornavalPoissonWithBP" : "mornavalMatrixWithBP";
  }

  // P(x -> y) over time mu under the law of bp, for every y.
  void TransitionRow(const BP* bp, int x, double mu, double* p) {
    const int N = s.Nstate;
    if (process == Process::Poisson) {
      const double e = std::exp(-mu);
      const double* pi = bp->stationary.data();
      for (int y = 0; y < N; y++) p[y] = (1 - e) * pi[y];
      p[x] += e;
      return;
    }
    // Σ_i u[y][i] exp(v[i] mu) invu[i][x], each term multiplied left to right
    // (the eigen system brought up to date once, then read through plain
    // pointers: its rows are contiguous)
    const SubMatrix& m = MatrixOf(bp);
    const double* u = m.u[0];
    const double* invu = m.invu[0];
    const double* v = m.v;
    for (int i = 0; i < N; i++) expo[i] = std::exp(v[i] * mu);
    for (int y = 0; y < N; y++) {
      double sum = 0;
      for (int i = 0; i < N; i++) sum += u[y * N + i] * expo[i] * invu[i * N + x];
      p[y] = sum;
    }
  }

  // Vector at the bottom of a branch for the current site.
  void BottomPartial(int site, const Branch* b, double* out) {
    ancestral::BottomVector(b, s.Data, site, s.Nstate, out);
  }

  // From here on, the rows of the sites' segments are formed once per rate
  // category (categories: how many the sites are drawn at).
  void ShareRows(int categories) {
    rows = std::make_unique<ancestral::TransitionRows>(s.Nnode + s.nbBP + 1, categories, s.Nstate);
  }
  // The category of the site whose draws follow (-1: a rate of its own, rows
  // formed afresh).
  void SetCategory(int k) { category = k; }

  // Points rowIn at P(x -> .) over segment k of a branch of length L at site
  // rate r, and fills weights with it times the partial likelihood below the
  // segment (bottom must hold the vector at the bottom of the branch).
  void SegmentWeights(const Branch* b, int k, int x, double L, double r) {
    const double* below = k < b->nbBP ? b->branchBPs[k + 1]->partialL.data() : bottom.data();
    const BP* bp = b->branchBPs[k];
    const double mu = SegmentTime(b, k, L, r);
    if (rows && category >= 0) {
      const int slot = k == 0 ? b->indexTipNode : s.Nnode + bp->indexBPall;
      rowIn = rows->Row(slot, category, x, mu, [&](double* p) { TransitionRow(bp, x, mu, p); });
    } else {
      TransitionRow(bp, x, mu, row.data());
      rowIn = row.data();
    }
    for (int y = 0; y < s.Nstate; y++) weights[y] = rowIn[y] * below[y];
  }

  // std::log(rowIn[y]), remembered with the row when rows are shared.
  double LogRow(int y) { return rows && category >= 0 ? rows->LogOf(y) : std::log(rowIn[y]); }

  // Draws a state from the current weights; a draw with nothing to choose from
  // ends the run with a message naming what was drawn (what(), formed only then).
  template <class What>
  int DrawState(int count, What what, int site) {
    const int y = ancestral::DrawStateIndex(weights.data(), count);
    if (y >= 0) return y;
    Fatal(std::string("ERROR in ") + Name() + ": no state can be drawn for " + what() + " at site " +
          std::to_string(site) + " (the weights sum to zero or are not finite)\n");
  }

  // The root law of the tree.
  const double* RootLaw() const {
    return s.IsInitBPbeforeRoot == Yes ? s.BPbeforeRoot.data()
                                       : s.branchRoot->branchBPs[0]->stationary.data();
  }

  // The pruning pass of the site at its rate in force.
  void Prune(int site) {
    if (process == Process::Poisson) {
      engines::BranchF81(s, s.branchRoot, site, s.rate[site]);
    } else {
      engines::BranchMatrix(s, s.branchRoot, site, s.rate[site]);
    }
  }

  // Σ_s partialL[s] π_root[s] at the root after a pruning pass, with its scale.
  ancestral::RootLikelihood RootLikelihood() const {
    const double* pi = RootLaw();
    double sum = 0;
    for (int y = 0; y < s.Nstate; y++) sum += s.branchRoot->partialL[y] * pi[y];
    return {sum, engines::BranchScale(s, s.branchRoot)};
  }

  int DrawRoot(int site) {
    const double* pi = RootLaw();
    for (int y = 0; y < s.Nstate; y++) weights[y] = pi[y] * s.branchRoot->partialL[y];
    return DrawState(s.Nstate, [] { return std::string("the root"); }, site);
  }

  // Fills the node and every breakpoint of a branch with x.
  void CopyDown(int site, const Branch* b, int x) {
    for (int k = 1; k <= b->nbBP; k++) ancBP[b->branchBPs[k]->indexBPall - 1][site] = x;
    ancNode[b->indexTipNode][site] = x;
  }

  double Sample(int site, Branch* b, int x) {
    if (b == s.branchRoot) return Sample(site, b->leftB, x) + Sample(site, b->rightB, x);
    const double L = *b->branchLenght;
    double result = 0;
    if (L == 0) {
      CopyDown(site, b, x);
    } else {
      const int n = b->nbBP;
      const double r = s.rate[site];
      BottomPartial(site, b, bottom.data());
      for (int k = 0; k <= n; k++) {
        SegmentWeights(b, k, x, L, r);
        const int y = DrawState(
            s.Nstate,
            [&] {
              return k < n ? "breakpoint " + std::to_string(b->branchBPs[k + 1]->indexBPall)
                           : "node " + std::to_string(b->indexTipNode);
            },
            site);
        if (k < n) {
          ancBP[b->branchBPs[k + 1]->indexBPall - 1][site] = y;
        } else {
          ancNode[b->indexTipNode][site] = y;
        }
        result += LogRow(y);
        x = y;
      }
      WarnLeafMismatch(site, b, x);
    }
    // the branch's own terms, then the left subtree's, then the right one's
    if (b->leftB != nullptr) {
      result += Sample(site, b->leftB, x);
      result += Sample(site, b->rightB, x);
    }
    return result;
  }

  // Poisson only: a leaf branch with breakpoints whose drawn state is not its datum.
  void WarnLeafMismatch(int site, const Branch* b, int x) {
    if (process != Process::Poisson || b->leftB != nullptr || b->nbBP == 0) return;
    const int datum = s.Data[b->indexTipNode][site];
    if (datum != -1 && datum != x) {
      std::cerr << "on a pas trouv\xE9 le bon etat a la feuille " << b->indexTipNode << " !!!\n";
    }
  }

  double Density(Branch* b, int site, int x) {
    double result = 0;
    if (b != s.branchRoot && *b->branchLenght != 0) {
      const double L = *b->branchLenght;
      const int n = b->nbBP;
      const double r = s.rate[site];
      for (int k = 0; k <= n; k++) {
        const double mu = SegmentTime(b, k, L, r);
        const int y = k < n ? StateAt(ancBP[b->branchBPs[k + 1]->indexBPall - 1][site])
                            : StateAt(ancNode[b->indexTipNode][site]);
        TransitionRow(b->branchBPs[k], x, mu, row.data());
        result += std::log(row[y]);
        x = y;
      }
    }
    // x is now the node's stored state (or the parent's on a branch of length 0)
    if (b->leftB == nullptr) return result;
    return result + Density(b->leftB, site, x) + Density(b->rightB, site, x);
  }

  // A stored state read back; one outside the alphabet is refused.
  int StateAt(double value) const {
    const int y = static_cast<int>(std::trunc(value));
    if (y < 0 || y >= s.Nstate) {
      Fatal("ERROR in mornavalProbaMapping: stored state " + std::to_string(value) +
            " is not a state of the alphabet\n");
    }
    return y;
  }

  // The variant that keeps no breakpoint states. Poisson: children through the
  // node tree, leaves take their datum (the parent's state when it is missing),
  // left child first. Matrix: the branch tree, leaves drawn, right child first.
  void SampleNodesOnly(int site, Branch* b, int x) {
    if (b == s.branchRoot) {
      VisitChildrenNodesOnly(site, b, x);
      return;
    }
    if (process == Process::Poisson && b->leftB == nullptr) {
      const int datum = s.Data[b->indexTipNode][site];
      ancNode[b->indexTipNode][site] = datum == -1 ? x : datum;
      return;
    }
    const double L = *b->branchLenght;
    if (L == 0) {
      ancNode[b->indexTipNode][site] = x;
    } else {
      const int n = b->nbBP;
      const double r = s.rate[site];
      BottomPartial(site, b, bottom.data());
      for (int k = 0; k <= n; k++) {
        SegmentWeights(b, k, x, L, r);
        x = DrawState(s.Nstate, [&] { return "node " + std::to_string(b->indexTipNode); }, site);
      }
      ancNode[b->indexTipNode][site] = x;
    }
    VisitChildrenNodesOnly(site, b, x);
  }

  void VisitChildrenNodesOnly(int site, Branch* b, int x) {
    if (b->leftB == nullptr) return;
    if (process == Process::Matrix) {
      SampleNodesOnly(site, b->rightB, x);
      SampleNodesOnly(site, b->leftB, x);
      return;
    }
    const AmphiNode& node = s.tree[b->indexTipNode];
    SampleNodesOnly(site, &s.branchTree[node.Left()->label], x);
    SampleNodesOnly(site, &s.branchTree[node.Right()->label], x);
  }

 private:
  static const SubMatrix& MatrixOf(const BP* bp) {
    if (!bp->submatrix) {
      Fatal("ERROR in mornavalMatrixWithBP: breakpoint " + std::to_string(bp->indexBPall) +
            " has no matrix of its own\n");
    }
    return *bp->submatrix;
  }

  Quorvane& s;
  Process process;
  double** ancNode;
  double** ancBP;
  std::vector<double> row, weights, bottom, expo;
  std::unique_ptr<ancestral::TransitionRows> rows;  // null: every row formed afresh
  int category = -1;
  const double* rowIn = nullptr;  // the row of the last SegmentWeights
};

// The top level shared by the four samplers; post is null for the two that
// draw the rate category themselves.
double SampleAll(Quorvane& s, Process process, double** ancNode, double** ancBP,
                 const PostValues* post) {
  MCParameters& p = *s.mParam;
  ancestral::RequireBuffers(s, ancNode, ancBP);
  BPWalk walk(s, process, ancNode, ancBP);
  LikelihoodPass pass(s);
  TransitionCache& cache = s.Work().cache;
  if (p.GammaNcat != 0) s.DiscCateRate();
  std::vector<double> categoryWeight(s.NRateMode > 0 ? s.NRateMode : 1);
  ancestral::SitePruning pruned(s, {}, 1, static_cast<int>(categoryWeight.size()),
                                process == Process::Matrix);
  walk.ShareRows(static_cast<int>(categoryWeight.size()));
  const bool fromPrior = post ? post->priorRate == Yes : p.doSimulation == Yes;
  // a chain's draws under the matrices: the sites pruned a window at a time
  std::unique_ptr<ancestral::BlockPruning> blocks;
  if (process == Process::Matrix && post == nullptr && p.GammaNcat != 0 && !fromPrior) {
    blocks = std::make_unique<ancestral::BlockPruning>(s, static_cast<int>(categoryWeight.size()),
                                                       [&walk](int site) { walk.Prune(site); });
  }
  const int root = s.branchRoot->indexTipNode;
  double R = 0;
  for (int j = 0; j < s.Nsite; j++) {
    int category = 0;
    if (p.GammaNcat != 0) {
      category = ancestral::ChooseRateCategory(s, j, fromPrior, post, categoryWeight, [&](int k) {
        if (blocks) return blocks->At(j, k);
        return pruned.At(s, j, k, [&] {
          walk.Prune(j);
          return walk.RootLikelihood();
        });
      });
    }
    cache.SetCategory(category);
    walk.SetCategory(category);
    const bool invariable = ancestral::DrawInvariable(s, post);
    if (blocks) {
      blocks->Place(j, category);
    } else {
      pruned.PlaceForDraws(s, j, category, [&] { walk.Prune(j); });
    }
    const int x = post && post->priorRootSate == No
                      ? ancestral::GivenRootState(*post, j, s.Nstate, walk.Name())
                      : walk.DrawRoot(j);
    ancNode[root][j] = x;
    const double siteProba =
        invariable ? (ancestral::FillInvariable(s.branchRoot, j, x, ancNode, ancBP), 0.0)
                   : walk.Sample(j, s.branchRoot, x);
    R += std::log(walk.RootLaw()[x]);
    R += siteProba;
  }
  cache.SetCategory(0);
  return R;
}

void SampleNodesOnlyAll(Quorvane& s, Process process, double** ancNode) {
  BPWalk walk(s, process, ancNode, nullptr);
  LikelihoodPass pass(s);
  const int root = s.branchRoot->indexTipNode;
  for (int j = 0; j < s.Nsite; j++) {
    walk.Prune(j);
    const int x = walk.DrawRoot(j);
    ancNode[root][j] = x;
    walk.SampleNodesOnly(j, s.branchRoot, x);
  }
}

}  // namespace

double Quorvane::mornavalPoissonWithBP(double** ancNode, double** ancBP) {
  return SampleAll(*this, Process::Poisson, ancNode, ancBP, nullptr);
}

double Quorvane::mornavalMatrixWithBP(double** ancNode, double** ancBP) {
  return SampleAll(*this, Process::Matrix, ancNode, ancBP, nullptr);
}

double Quorvane::mornavalPoissonWithBPwithPostValues(double** ancNode, double** ancBP, Switch,
                                                     Switch priorRate, Switch priorRootSate, int*,
                                                     double* truerate, int* truerootState) {
  const PostValues post{priorRate, priorRootSate, truerate, truerootState};
  return SampleAll(*this, Process::Poisson, ancNode, ancBP, &post);
}

double Quorvane::mornavalMatrixWithBPwithPostValues(double** ancNode, double** ancBP, Switch,
                                                    Switch priorRate, Switch priorRootSate, int*,
                                                    double* truerate, int* truerootState) {
  const PostValues post{priorRate, priorRootSate, truerate, truerootState};
  return SampleAll(*this, Process::Matrix, ancNode, ancBP, &post);
}

double Quorvane::mornavalPoissonBranchPropagatorWithBP(int site, Branch* branch, int upState,
                                                       double** ancNode, double** ancBP) {
  BPWalk walk(*this, Process::Poisson, ancNode, ancBP);
  return walk.Sample(site, branch, upState);
}

double Quorvane::mornavalMatrixBranchPropagatorWithBP(int site, Branch* branch, int upState,
                                                      double** ancNode, double** ancBP) {
  BPWalk walk(*this, Process::Matrix, ancNode, ancBP);
  return walk.Sample(site, branch, upState);
}

double Quorvane::mornavalProbaMapping(double** ancNode, double** ancBP) {
  const Process process = IsInitMatrixBP == Yes ? Process::Matrix : Process::Poisson;
  BPWalk walk(*this, process, ancNode, ancBP);
  const int root = branchRoot->indexTipNode;
  double R = 0;
  for (int j = 0; j < Nsite; j++) {
    const int x = walk.StateAt(ancNode[root][j]);
    R += std::log(walk.RootLaw()[x]);
    R += process == Process::Matrix
             ? mornavalMatrixProbaMappingPropagator(branchRoot, j, x, ancNode, ancBP)
             : mornavalPoissonProbaMappingPropagator(branchRoot, j, x, ancNode, ancBP);
  }
  return R;
}

double Quorvane::mornavalPoissonProbaMappingPropagator(Branch* branch, int site, int upState,
                                                       double** ancNode, double** ancBP) {
  BPWalk walk(*this, Process::Poisson, ancNode, ancBP);
  return walk.Density(branch, site, upState);
}

double Quorvane::mornavalMatrixProbaMappingPropagator(Branch* branch, int site, int upState,
                                                      double** ancNode, double** ancBP) {
  BPWalk walk(*this, Process::Matrix, ancNode, ancBP);
  return walk.Density(branch, site, upState);
}

void Quorvane::mornavalPoisson(double** ancNode) {
  SampleNodesOnlyAll(*this, Process::Poisson, ancNode);
}

void Quorvane::mornavalMatrix(double** ancNode) {
  SampleNodesOnlyAll(*this, Process::Matrix, ancNode);
}

void Quorvane::mornavalPoissonBranchPropagator(int site, Branch* branch, int upState,
                                               double** ancNode) {
  BPWalk walk(*this, Process::Poisson, ancNode, nullptr);
  walk.SampleNodesOnly(site, branch, upState);
}

void Quorvane::mornavalMatrixBranchPropagator(int site, Branch* branch, int upState,
                                              double** ancNode) {
  BPWalk walk(*this, Process::Matrix, ancNode, nullptr);
  walk.SampleNodesOnly(site, branch, upState);
}
