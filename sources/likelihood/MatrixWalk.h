#ifndef MATRIXWALK_H
#define MATRIXWALK_H

#include <functional>
#include <vector>

#include "Quorvane.h"

// The block walk shared by the matrix forms (the reference matrix on the node
// tree, per-breakpoint matrices on the branch tree): a list of node steps,
// children first, each forming a node's vectors from its two children in one
// fused kernel call (each child's branch matrix applied, or a leaf's row
// looked up, and the two multiplied), over the units of a block at one rate.
// A form gives its steps, one transposed matrix per rate slot and branch, and
// the law each rate's root vectors are summed against; the walk does the
// grouping of sites into units, the blocks, the scaling and the energies.
namespace batch {

// An internal node of the walk: its slot (0 .. internal nodes - 1) and its
// children, each the slot of an internal child or Leaf(taxon), with the index
// of the matrix of the branch above it.
struct NodeStep {
  int slot;
  int a, b;
  int matrixA, matrixB;
  static int Leaf(int taxon) { return -1 - taxon; }
};

// The matrices a form made for a list of rates: per rate slot and matrix
// index, the transposed transition matrix with a row of ones below it
// ((n + 1) x n doubles), and its stamp: a number given when that matrix was
// formed (NewStamp), kept while it is kept, so that vectors computed from it
// can be told to be still valid.
struct FormedMatrices {
  const double* T;
  const unsigned long* stamps;
};
unsigned long NewStamp();

struct MatrixForm {
  std::vector<NodeStep> steps;  // children first; the last is the root
  int slots = 0;                // internal nodes
  int matrices = 0;             // branch matrices per rate slot
  // Forms the matrices for the given rates (rate slot k at rates[k]).
  std::function<FormedMatrices(const double* rates, int count)> update;
  // The law the root vectors of rate slot k are summed against.
  std::function<const double*(int k)> rootLaw;
  const double* law = nullptr;  // the root law proper (constant sites)
  // A site's own energy (sites whose rates are shared by too few units).
  std::function<double(int site)> siteEnergy;
  // Under categories, called once every site is in: leaves the last site's
  // scratch as its site energy would. Without categories the last site is
  // left to the site energy.
  std::function<void()> leaveLastSite;
  const char* message = "";
  // For the units whose rate too few others share (without categories): the
  // eigen system of every branch (in the SubMatrix orientation) and the length
  // of the branch of a matrix index, to walk them each at its own rate. Left
  // null, those units go through the site energy.
  const double* eigenU = nullptr;
  const double* eigenInvu = nullptr;
  const double* eigenV = nullptr;
  std::function<double(int matrix)> length;
};

// Fills the site energies of the form and returns the first site left to the
// site energy.
int MatrixFormEnergies(Quorvane& q, const MatrixForm& form);

}  // namespace batch

#endif
