#ifndef BINARYNODEARRAY_H
#define BINARYNODEARRAY_H

#include <string>
#include <vector>

// The binary node array of a model state, in the plain form in which the state hands
// it to the tree library (Tree(const BinaryNodeArray&, TaxaParameters*)). Node j has
// label j; leaves are 0 .. Ntaxa-1 in the order of the alignment's taxa.
struct BinaryNodeArray {
  std::vector<int> up;              // parent's label, -1 at the root
  std::vector<int> left;            // left child's label, -1 at a leaf
  std::vector<int> right;           // right child's label, -1 at a leaf
  std::vector<double> branchLength; // length of the branch above node j
  int root = -1;                    // label of the root
  std::vector<std::string> taxonNames;  // Ntaxa names, by leaf label
};

#endif
