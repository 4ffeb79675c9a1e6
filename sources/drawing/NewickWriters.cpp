// Newick text of the model tree, written from the branch records. The stream is
// the caller's: its precision is left as the caller set it (six significant
// digits by default), and no line end follows the closing ";".

#include <fstream>

#include "MCParameters.h"
#include "Quorvane.h"

void Quorvane::writePhylipTree(std::ostream* texFile, int mode) {
  writePhylipTreeRecursion(texFile, branchRoot, mode);
  *texFile << ";";
}

void Quorvane::writePhylipTreeRecursion(std::ostream* texFile, Branch* branch, int mode) {
  std::ostream& os = *texFile;
  if (branch->leftB != nullptr) {
    os << "(";
    writePhylipTreeRecursion(texFile, branch->leftB, mode);
    os << ",";
    writePhylipTreeRecursion(texFile, branch->rightB, mode);
    os << ")";
    if (mode == 0) {
      if (branch != branchRoot) os << ":" << *branch->branchLenght;
    } else if (mode == 1 || mode == 2) {
      os << branch->indexTipNode;
    }
    return;
  }
  if (mode == 0)
    os << mParam->SpeciesNames[branch->indexTipNode] << ":" << *branch->branchLenght;
  else if (mode == 1)
    os << branch->indexTipNode;
  else if (mode == 2)
    os << mParam->SpeciesNames[branch->indexTipNode];
}

void Quorvane::writePhylipTreeBUF(std::ostream* texFile, double* buf) {
  writePhylipTreeRecursionBUF(texFile, branchRoot, buf);
  *texFile << ";";
}

void Quorvane::writePhylipTreeRecursionBUF(std::ostream* texFile, Branch* branch, double* buf) {
  std::ostream& os = *texFile;
  if (branch->leftB != nullptr) {
    os << "(";
    writePhylipTreeRecursionBUF(texFile, branch->leftB, buf);
    os << ",";
    writePhylipTreeRecursionBUF(texFile, branch->rightB, buf);
    os << ")";
    if (branch == branchRoot) return;
  }
  os << buf[branch->indexTipNode] << ":" << *branch->branchLenght;
}
