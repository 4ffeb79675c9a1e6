// Felsenstein's pruning for one site on the node tree, without breakpoints:
// F81 with the reference composition, a reversible matrix through its eigen
// system, and F81 on the site's compressed alphabet.
//
// Rows: the conditional vector of internal node n lives in tbl[n - Ntaxa], or,
// with stored partials, in PartialLikelihood[n - Ntaxa][site]. The compressed
// form uses the first ZipSize[site] entries of a row. A row whose largest
// entry falls below the scaling threshold is rescaled (Scaling.h); its scale
// exponent, summed over the subtree, is kept in the work space for tbl rows
// and in the entry after the Nstate states for stored rows.

#include "Engines.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
#include "Scaling.h"
#include "SubMatrix.h"

void Quorvane::LeafPropagator(double* tup, int leafstate, double expo, const double* stat) {
  kernels::F81Leaf(tup, leafstate, expo, stat, Nstate);
}

void Quorvane::Propagator(double* tup, const double* tdown, double expo, const double* stat) {
  kernels::F81Propagate(tup, tdown, expo, stat, Nstate);
}

void Quorvane::SetEigenPointers(SubMatrix* inMatrix) {
  EigenVect = inMatrix->u[0];
  InvEigenVect = inMatrix->invu[0];
  EigenVal = inMatrix->v;
}

void Quorvane::pruning(const AmphiNode* node, int atSite) {
  engines::NodeF81(*this, node, atSite, rate[atSite], RefStationary.data());
}

void Quorvane::pruningMatrix(const AmphiNode* node, int atSite, int withPartials, int retro) {
  engines::NodeMatrix(*this, node, atSite, rate[atSite], {EigenVect, InvEigenVect, EigenVal},
                      withPartials, retro);
}

void Quorvane::pruningZip(const AmphiNode* node, int atSite, int withPartials, int retro) {
  engines::NodeZip(*this, node, atSite, rateFactor * rate[atSite], ZipStationary[atSite],
                   withPartials, retro);
}

namespace {

double* NodeRow(Quorvane& state, const AmphiNode* node, int site, int withPartials) {
  const int row = node->label - state.Ntaxa;
  return withPartials ? state.PartialLikelihood[row][site] : state.tbl[row];
}

// Scale exponent of a node's row (0 for a leaf).
int RowScale(Quorvane& q, Quorvane::LikelihoodWork& w, const AmphiNode* node, int site,
             int withPartials) {
  if (node->isLeaf()) return 0;
  const int row = node->label - q.Ntaxa;
  if (withPartials) return StoredScale(q.PartialLikelihood[row][site], q.Nstate);
  return w.rowScale[row];
}

// Rescales a node's finished row and records its scale: the children's plus
// what the rescaling added.
void FinishRow(Quorvane& q, Quorvane::LikelihoodWork& w, const AmphiNode* node, int site,
               int withPartials, int size) {
  double* out = NodeRow(q, node, site, withPartials);
  const int scale = RowScale(q, w, node->Left(), site, withPartials) +
                    RowScale(q, w, node->Right(), site, withPartials) + scaling::Rescale(out, size);
  if (withPartials) {
    SetStoredScale(out, q.Nstate, scale);
  } else {
    w.rowScale[node->label - q.Ntaxa] = scale;
  }
}

}  // namespace

namespace engines {

int NodeScale(Quorvane& q, const AmphiNode* node, int site, int withPartials) {
  return RowScale(q, q.Work(), node, site, withPartials);
}

void NodeF81(Quorvane& q, const AmphiNode* node, int site, double r, const double* law) {
  Quorvane::LikelihoodWork& w = q.Work();
  TransitionCache& cache = w.cache;
  const int n = q.Nstate;
  const AmphiNode* left = node->Left();
  const AmphiNode* right = node->Right();
  const double el = cache.Survival(left->label, r * left->branchLength);
  const double er = cache.Survival(right->label, r * right->branchLength);
  double* out = q.tbl[node->label - q.Ntaxa];

  if (left->isLeaf()) {
    kernels::F81Leaf(out, q.Data[left->label][site], el, law, n);
  } else {
    NodeF81(q, left, site, r, law);
    kernels::F81Propagate(out, q.tbl[left->label - q.Ntaxa], el, law, n);
  }
  // The right child's vector multiplies the row in place (it is the vector the
  // scratch row taux would hold, entry by entry).
  if (right->isLeaf()) {
    kernels::F81LeafMultiply(out, q.Data[right->label][site], er, law, n);
  } else {
    NodeF81(q, right, site, r, law);
    kernels::F81PropagateMultiply(out, q.tbl[right->label - q.Ntaxa], er, law, n);
  }
  FinishRow(q, w, node, site, 0, n);
}

void NodeMatrix(Quorvane& q, const AmphiNode* node, int site, double r, const Eigen& eigen,
                int withPartials, int retro) {
  Quorvane::LikelihoodWork& w = q.Work();
  TransitionCache& cache = w.cache;
  double* out = NodeRow(q, node, site, withPartials);

  // One child into `into`: the top of its branch.
  auto child = [&](const AmphiNode* c, double* into) {
    const double time = c->branchLength * r;
    if (c->isLeaf()) {
      cache.EigenLeafStep(into, q.Data[c->label][site], c->label, eigen.u, eigen.invu, eigen.v,
                          time);
      return;
    }
    if (!retro) NodeMatrix(q, c, site, r, eigen, withPartials, 0);
    cache.EigenStep(into, NodeRow(q, c, site, withPartials), c->label, eigen.u, eigen.invu,
                    eigen.v, time);
  };
  child(node->Left(), out);
  child(node->Right(), q.taux2);
  for (int i = 0; i < q.Nstate; i++) out[i] *= q.taux2[i];
  FinishRow(q, w, node, site, withPartials, q.Nstate);

  if (retro && !node->isRoot()) NodeMatrix(q, node->Up(), site, r, eigen, withPartials, retro);
}

void NodeZip(Quorvane& q, const AmphiNode* node, int site, double r, const double* law,
             int withPartials, int retro) {
  Quorvane::LikelihoodWork& w = q.Work();
  TransitionCache& cache = w.cache;
  const int Z = q.mParam->ZipSize[site];
  const AmphiNode* left = node->Left();
  const AmphiNode* right = node->Right();
  const double el = cache.Survival(left->label, r * left->branchLength);
  const double er = cache.Survival(right->label, r * right->branchLength);
  double* out = NodeRow(q, node, site, withPartials);

  if (left->isLeaf()) {
    kernels::F81Leaf(out, q.ZipData[left->label][site], el, law, Z);
  } else {
    if (!retro) NodeZip(q, left, site, r, law, withPartials, 0);
    kernels::F81Propagate(out, NodeRow(q, left, site, withPartials), el, law, Z);
  }
  if (right->isLeaf()) {
    kernels::F81LeafMultiply(out, q.ZipData[right->label][site], er, law, Z);
  } else {
    if (!retro) NodeZip(q, right, site, r, law, withPartials, 0);
    kernels::F81PropagateMultiply(out, NodeRow(q, right, site, withPartials), er, law, Z);
  }
  FinishRow(q, w, node, site, withPartials, Z);

  if (retro && !node->isRoot()) NodeZip(q, node->Up(), site, r, law, withPartials, retro);
}

}  // namespace engines
