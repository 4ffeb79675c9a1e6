// Felsenstein's pruning for one site on the node tree, without breakpoints:
// F81 with the reference composition, a reversible matrix through its eigen
// system, and F81 on the site's compressed alphabet.
//
// Rows: the conditional vector of internal node n lives in tbl[n - Ntaxa], or,
// with stored partials, in PartialLikelihood[n - Ntaxa][site]. The compressed
// form uses the first ZipSize[site] entries of a row. Nothing is rescaled.

#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
#include "SubMatrix.h"

void Quorvane::LeafPropagator(double* tup, int leafstate, double expo, const double* stat) {
  kernels::F81Leaf(tup, leafstate, expo, stat, Nstate);
}

void Quorvane::Propagator(double* tup, const double* tdown, double expo, const double* stat) {
  kernels::F81Propagate(tup, tdown, expo, stat, Nstate);
}

void Quorvane::pruning(const AmphiNode* node, int atSite) {
  TransitionCache& cache = Work().cache;
  const AmphiNode* left = node->Left();
  const AmphiNode* right = node->Right();
  const double r = rate[atSite];
  const double el = cache.Survival(left->label, r * left->branchLength);
  const double er = cache.Survival(right->label, r * right->branchLength);
  const double* pi = RefStationary.data();
  double* out = tbl[node->label - Ntaxa];

  if (left->isLeaf()) {
    LeafPropagator(out, Data[left->label][atSite], el, pi);
  } else {
    pruning(left, atSite);
    Propagator(out, tbl[left->label - Ntaxa], el, pi);
  }
  // The right child's vector multiplies the row in place (it is the vector the
  // scratch row taux would hold, entry by entry).
  if (right->isLeaf()) {
    kernels::F81LeafMultiply(out, Data[right->label][atSite], er, pi, Nstate);
  } else {
    pruning(right, atSite);
    kernels::F81PropagateMultiply(out, tbl[right->label - Ntaxa], er, pi, Nstate);
  }
}

void Quorvane::SetEigenPointers(SubMatrix* inMatrix) {
  EigenVect = inMatrix->u[0];
  InvEigenVect = inMatrix->invu[0];
  EigenVal = inMatrix->v;
}

namespace {

double* NodeRow(Quorvane& state, const AmphiNode* node, int site, int withPartials) {
  const int row = node->label - state.Ntaxa;
  return withPartials ? state.PartialLikelihood[row][site] : state.tbl[row];
}

}  // namespace

void Quorvane::pruningMatrix(const AmphiNode* node, int atSite, int withPartials, int retro) {
  TransitionCache& cache = Work().cache;
  const double r = rate[atSite];
  double* out = NodeRow(*this, node, atSite, withPartials);

  // One child into `into`: the top of its branch.
  auto child = [&](const AmphiNode* c, double* into) {
    const double time = c->branchLength * r;
    if (c->isLeaf()) {
      cache.EigenLeafStep(into, Data[c->label][atSite], c->label, EigenVect, InvEigenVect,
                          EigenVal, time);
      return;
    }
    if (!retro) pruningMatrix(c, atSite, withPartials, 0);
    cache.EigenStep(into, NodeRow(*this, c, atSite, withPartials), c->label, EigenVect,
                    InvEigenVect, EigenVal, time);
  };
  child(node->Left(), out);
  child(node->Right(), taux2);
  for (int i = 0; i < Nstate; i++) out[i] *= taux2[i];

  if (retro && !node->isRoot()) pruningMatrix(node->Up(), atSite, withPartials, retro);
}

void Quorvane::pruningZip(const AmphiNode* node, int atSite, int withPartials, int retro) {
  TransitionCache& cache = Work().cache;
  const int Z = mParam->ZipSize[atSite];
  const double* pi = ZipStationary[atSite];
  const double r = rateFactor * rate[atSite];
  const AmphiNode* left = node->Left();
  const AmphiNode* right = node->Right();
  const double el = cache.Survival(left->label, r * left->branchLength);
  const double er = cache.Survival(right->label, r * right->branchLength);
  double* out = NodeRow(*this, node, atSite, withPartials);

  if (left->isLeaf()) {
    kernels::F81Leaf(out, ZipData[left->label][atSite], el, pi, Z);
  } else {
    if (!retro) pruningZip(left, atSite, withPartials, 0);
    kernels::F81Propagate(out, NodeRow(*this, left, atSite, withPartials), el, pi, Z);
  }
  if (right->isLeaf()) {
    kernels::F81LeafMultiply(out, ZipData[right->label][atSite], er, pi, Z);
  } else {
    if (!retro) pruningZip(right, atSite, withPartials, 0);
    kernels::F81PropagateMultiply(out, NodeRow(*this, right, atSite, withPartials), er, pi, Z);
  }

  if (retro && !node->isRoot()) pruningZip(node->Up(), atSite, withPartials, retro);
}
