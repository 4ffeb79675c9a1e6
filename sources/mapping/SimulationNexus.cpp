// The alignment side of the simulation: the Nexus file of a simulated
// alignment, and copying, emptying and refilling the shared alignment.
//
// The writer goes through files::DurableFile, so a reader never sees half a file; it refuses to replace the alignment file the
// state's data were read from, and a failed write ends the run.

#include <ostream>
#include <string>

#include "DurableFile.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SafeFiles.h"

namespace {

// The datatype keyword that the alignment reader maps back to the same alphabet.
const char* DatatypeKeyword(const char* alphabet, int nstate) {
  if (nstate == 4) return alphabet[3] == 'U' ? "rna" : "dna";
  return "protein";
}

}  // namespace

std::string Quorvane::AlignmentReadInName(const MCParameters* param) {
  if (param->doSimulation == Yes || param->DataFileSpec.empty()) return "";
  // the reader's rule: a name not beginning with "/" lies under the path prefix
  const std::string& spec = param->DataFileSpec;
  return spec[0] == '/' ? spec : param->Path + spec;
}

void Quorvane::writeDataKestrin() {
  const std::string& target = mParam->DataFileSpec;
  if (target.empty()) Fatal("ERROR in writeDataKestrin: no file name to write the alignment to\n");
  if (!alignmentReadIn.empty() && files::NamesOneFile(target, alignmentReadIn)) {
    Fatal("ERROR in writeDataKestrin: " + target +
          " is the alignment file that was read in; it is not overwritten\n");
  }
  // Neither the chain's own files nor the alignment read in may be replaced.
  files::DurableFile file(target, {alignmentReadIn, mParam->ChainName + ".param", mParam->ChainName + ".chain"});
  std::ostream& os = file.Stream();
  os << "#NEXUS\n\nBegin data;\n";
  os << "    dimensions ntax=" << Ntaxa << " nchar=" << Nsite << ";\n";
  os << "    format datatype=" << DatatypeKeyword(Alphabet, Nstate) << " gap= - ;\n";
  os << "    Matrix\n";
  std::string row;
  for (int i = 0; i < Ntaxa; i++) {
    row.assign(mParam->SpeciesNames[i]);
    row += '\t';
    for (int s = 0; s < Nsite; s++) {
      const int x = Data[i][s];
      row += (x == -1) ? '-' : Alphabet[x];
    }
    row += '\n';
    os << row;
  }
  os << ";\nend;\n\n";
  if (!file.Commit()) Fatal("ERROR in writeDataKestrin: cannot write " + target + ": " + file.Problem() + "\n");
}

int** Quorvane::getDataCopy() {
  int** copy = new int*[Ntaxa];
  for (int i = 0; i < Ntaxa; i++) {
    copy[i] = new int[Nsite];
    for (int s = 0; s < Nsite; s++) copy[i][s] = Data[i][s];
  }
  return copy;
}

void Quorvane::deleteDataCopy(int** copy) {
  if (!copy) return;
  for (int i = 0; i < Ntaxa; i++) delete[] copy[i];
  delete[] copy;
}

void Quorvane::deleteData() { std::vector<std::vector<int>>().swap(Data); }

void Quorvane::replaceData(int** matrix) {
  Data.assign(Ntaxa, std::vector<int>(Nsite));
  for (int i = 0; i < Ntaxa; i++) {
    for (int s = 0; s < Nsite; s++) Data[i][s] = matrix[i][s];
  }
}
