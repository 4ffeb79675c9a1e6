// The distribution-logo program. Built twice: vantorpaa for amino acids and, with
// VANTORP_NUCLEOTIDES defined, vantorpnt for nucleotides.
//   <program> <infile> <outfile>

#include <iostream>
#include <sstream>
#include <string>

#include "Constants.h"
#include "DistributionLogo.h"
#include "LogoCommandLine.h"
#include "LogoOutputFile.h"
#include "LogoPrologue.h"

namespace {

#ifdef VANTORP_NUCLEOTIDES
const char* const kProgramName = "vantorpnt";
// Takes the first four characters as the columns; a frequency of 1 is drawn 2 cm high.
DistributionLogoAlphabet Alphabet() { return {std::string(DNAletters, 4), 2}; }
#else
const char* const kProgramName = "vantorpaa";
// With 10 cm for a frequency of 1, a letter at the even share of 0.05 stands 0.5 cm high.
DistributionLogoAlphabet Alphabet() { return {std::string(AminoAcids, 20), 10}; }
#endif

// The count ends the sample rows, so the help shows f1_4 or f1_20 to match the build.
void PrintUsage(std::ostream& os, int letterCount) {
  os << "vantorp infile outfile\n"
     << "\n"
     << "infile format:\n"
     << "N\n"
     << "string1 f1_1 f1_2 ... f1_" << letterCount << "\n"
     << "string2 f2_1 f2_2 ... f2_" << letterCount << "\n"
     << "...\n"
     << "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  const DistributionLogoAlphabet alphabet = Alphabet();
  const int letterCount = static_cast<int>(alphabet.letters.size());
  std::string option;
  const LogoRequest request = ReadLogoRequest(argc, argv, option);
  if (request == LogoRequest::Help) {
    PrintUsage(std::cout, letterCount);
    // Help that could not be written must not end with status 0.
    FinishStandardOutput();
    return 0;
  }
  if (request == LogoRequest::UnknownOption) std::cerr << "ERROR: unknown option " << option << "\n";
  // Both cases print the usage on standard error and end with status 1; extra words that are not
  // options are ignored.
  if (request == LogoRequest::UnknownOption || argc < 3) {
    PrintUsage(std::cerr, letterCount);
    return 1;
  }
  const std::string source = argv[1];
  const std::string target = argv[2];
  // Comes before any reading, so a command naming one file twice stops before the input is parsed.
  RefuseTargetThatIsSource(source, target);

  // Everything is read, checked and drawn in memory before the output file is created.
  DistributionLogo logo(alphabet);
  logo.Read(source);
  std::ostringstream document;
  WriteLogoPrologue(document, LogoPage::Portrait, kProgramName);
  logo.WritePageBody(document);
  WriteLogoFile(target, document.str());
  return 0;
}
