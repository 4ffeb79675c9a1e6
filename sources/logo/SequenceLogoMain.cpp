// The sequence-logo program. Built twice: vantorpseqaa for amino acids and, with
// VANTORP_NUCLEOTIDES defined, vantorpseqnt for nucleotides.
//   <program> <sourcefile> <targetfile> <logo-style>

#include <iostream>
#include <sstream>
#include <string>

#include "Constants.h"
#include "Fatal.h"
#include "LogoCommandLine.h"
#include "LogoOutputFile.h"
#include "LogoPrologue.h"
#include "SequenceLogo.h"

namespace {

#ifdef VANTORP_NUCLEOTIDES
const char* const kProgramName = "vantorpseqnt";
SequenceLogoAlphabet Alphabet() { return {std::string(DNAletters, 4), false}; }
#else
const char* const kProgramName = "vantorpseqaa";
SequenceLogoAlphabet Alphabet() { return {std::string(AminoAcids, 20), true}; }
#endif

void PrintUsage(std::ostream& os, int letterCount) {
  os << "\n"
     << "vantorp <sourcefile> <targetfile> [logo-style]\n"
     << "\n"
     << "\tsource file : \n"
     << "\t\tSiteNumber\n"
     << "\tname\trate\t\tstat1\tstat2\t...\tstat" << letterCount << "\n"
     << "\n"
     << "\ttarget file : logo in ps format\n"
     << "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  const SequenceLogoAlphabet alphabet = Alphabet();
  const int letterCount = static_cast<int>(alphabet.letters.size());
  std::string option;
  const LogoRequest request = ReadLogoRequest(argc, argv, option);
  if (request == LogoRequest::Help) {
    PrintUsage(std::cout, letterCount);
    FinishStandardOutput();
    return 0;
  }
  if (request == LogoRequest::UnknownOption) {
    std::cerr << "ERROR: unknown option " << option << "\n";
    PrintUsage(std::cout, letterCount);
    std::cout.flush();
    return 1;
  }
  if (argc < 4) {
    PrintUsage(std::cout, letterCount);
    std::cout.flush();
    return 1;
  }
  const std::string source = argv[1];
  const std::string target = argv[2];
  const int style = LeadingStyleNumber(argv[3]);
  if (style < InformationStyle || style > RateStyle) {
    Fatal(std::string("ERROR: the logo style must be 1, 2 or 3; read \"") + argv[3] + "\"\n");
  }
  RefuseTargetThatIsSource(source, target);

  // The whole input is read and checked, and the whole logo drawn in memory, before the
  // target file is created: a bad input leaves no half-written logo behind.
  SequenceLogo logo(alphabet);
  logo.Read(source);
  std::ostringstream document;
  WriteLogoPrologue(document, LogoPage::Landscape, kProgramName);
  logo.Vantorp(document, style);
  FinishStandardOutput();
  WriteLogoFile(target, document.str());
  return 0;
}
