#ifndef ENGINES_H
#define ENGINES_H

// The pruning engines with everything a site's model needs passed as
// arguments: the site rate, the rate factor, the composition and the eigen
// system. The members of the model state named by the public pruning
// operations (rate[site], rateFactor, EigenVect...) are read only by those
// operations, which call these.
//
// Every engine keeps its vectors in range (Scaling.h); the scale exponent of a
// vector is read with the Scale functions below.

#include "Quorvane.h"
#include "SubMatrix.h"

namespace engines {

// An eigen system in the SubMatrix orientation (Pruning.cpp).
struct Eigen {
  const double* u;
  const double* invu;
  const double* v;
};
inline Eigen EigenOf(const SubMatrix& m) { return {m.u[0], m.invu[0], m.v}; }

// ---- Node tree (Pruning.cpp) ----
// Rows of internal nodes in tbl, or in PartialLikelihood for the site when
// withPartials; with retro, from node up to the root, children read as stored.

// F81 with composition law at site rate r.
void NodeF81(Quorvane& q, const AmphiNode* node, int site, double r, const double* law);
// The eigen system at site rate r.
void NodeMatrix(Quorvane& q, const AmphiNode* node, int site, double r, const Eigen& eigen,
                int withPartials, int retro);
// F81 on the site's compressed alphabet with compressed law; r is the rate
// factor times the site rate.
void NodeZip(Quorvane& q, const AmphiNode* node, int site, double r, const double* law,
             int withPartials, int retro);
// Scale exponent of a node's row (0 for a leaf, which has none).
int NodeScale(Quorvane& q, const AmphiNode* node, int site, int withPartials);

// ---- Branch tree (PruningBP.cpp, PruningMatrixBP.cpp) ----
// Vectors in the partialL of branches and breakpoints; the cached matrix form
// in the state's per-site buffers.

// Reference F81 with each breakpoint's composition, at site rate r.
void BranchF81(Quorvane& q, Branch* branch, int site, double r);
// CAT x BP on the full alphabet: the mode profile times each breakpoint's
// composition, time at rate r x factor.
void BranchModeBP(Quorvane& q, Branch* branch, int site, double r, double factor);
// CAT x BP on the site's compressed alphabet, time at rate r x factor.
void BranchZipCATBP(Quorvane& q, Branch* branch, int site, double r, double factor);
// Per-breakpoint matrices at site rate r.
void BranchMatrix(Quorvane& q, Branch* branch, int site, double r);
// The same through the cached per-site buffers (only stale ones recomputed).
void BranchMatrixCached(Quorvane& q, Branch* branch, int site, double r);
// Scale exponent of the vectors left on a branch (its partialL and those of
// its breakpoints) by the last engine run.
int BranchScale(Quorvane& q, const Branch* branch);

}  // namespace engines

#endif
