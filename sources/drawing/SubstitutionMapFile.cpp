// The substitution-map file: a header naming the alignment and the tree, one
// MAP block per sampled mapping (every event of every site on every branch),
// and the gap list of the alignment. The caller writes the "\nEND\n" marker
// between the MAP blocks and the gap list.

#include <fstream>

#include "MCParameters.h"
#include "Quorvane.h"

namespace {

// The letters of the file: nucleotides for 4 states whatever the alignment's
// own alphabet, the amino acids (then the gap) otherwise.
char MapLetter(int nstate, int state) {
  static const char kNucleotides[] = "ACGT";
  static const char kAminoAcids[] = "ACDEFGHIKLMNPQRSTVWY-";
  if (nstate == 4) return state >= 0 && state < 4 ? kNucleotides[state] : '?';
  return state >= 0 && state < 21 ? kAminoAcids[state] : '?';
}

}  // namespace

void Quorvane::writeBeginBranchFullMap(std::ostream* texFile) {
  std::ostream& os = *texFile;
  os << "FORMAT Bmap\n";
  os << "FILE " << mParam->DataFileSpec << "\n";
  os << "nBranch " << Nnode << "\n";
  os << "nSite " << Nsite << "\n";
  os << "nState " << Nstate << "\n";
  os << "lblTREE ";
  writePhylipTree(texFile, 1);
  os << "\n";
  os << "PhylipTREE ";
  writePhylipTree(texFile, 0);
  os << "\n";
}

void Quorvane::writeAddBranchFullMap(std::ostream* texFile, int** nbSub, int*** stateSub,
                                     double*** abscSub, double probamapping, int nieme) {
  std::ostream& os = *texFile;
  os << "\nMAP " << nieme << "\nlogP " << probamapping << "\n";
  for (int i = 0; i < Nnode; i++) {
    os << "branch " << i << "," << *branchTree[i].branchLenght << ":";
    for (int j = 0; j < Nsite; j++) {
      const int n = nbSub[i][j];
      if (n == 0) continue;
      os << "(" << j << ":";
      for (int k = 0; k < n; k++) {
        if (k > 0) os << ";";
        os << abscSub[i][j][k] << "," << MapLetter(Nstate, stateSub[i][j][k]);
      }
      os << ")";
    }
    os << ";\n";
  }
}

void Quorvane::writeGAPlistFullMap(std::ostream* file) {
  std::ostream& os = *file;
  os << "GAPlist\n";
  for (int j = 0; j < Ntaxa; j++) {
    int n = 0;
    for (int k = 0; k < Nsite; k++)
      if (Data[j][k] == -1) n++;
    os << "taxa" << j << " nGAP= " << n << " : ";
    for (int k = 0; k < Nsite; k++)
      if (Data[j][k] == -1) os << k << " ";
    os << "\n";
  }
}
