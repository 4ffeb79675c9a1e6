/*
 * Writes a state's tree as one line of text, descending from the root branch and printing the
 * subtree of a branch before its own length.
 */
#include "WendrelTrees.h"

#include "MCParameters.h"
#include "Quorvane.h"

void printPhylipTree(Quorvane* state, std::ostream& os) {
  printPhylipTreeRecursion(state->branchRoot, state, os);
  os << ";\n";
}

void printPhylipTreeRecursion(Branch* branch, Quorvane* state, std::ostream& os) {
  // A missing left child alone marks a tip; any other branch must have both children, as both are
  // followed.
  if (branch->leftB == nullptr) {
    os << state->mParam->SpeciesNames[branch->indexTipNode] << ":" << *branch->branchLenght;
    return;
  }
  os << "(";
  printPhylipTreeRecursion(branch->leftB, state, os);
  os << ",";
  printPhylipTreeRecursion(branch->rightB, state, os);
  os << ")";
  if (branch != state->branchRoot) os << ":" << *branch->branchLenght;
}
