#ifndef KESTRIN_H
#define KESTRIN_H

// The launcher's own alignment class: it reads a Nexus alignment of one fixed
// layout, guesses its alphabet, replaces illegal characters by gaps (with a log)
// and writes the matrix back as Nexus. It also offers Fasta and Phylip readers,
// constant-site and gap-site filters and a Phylip block writer. It stands alone:
// only the standard library is used.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Settings of a Kestrin object; the launcher sets only `filename` and `doVerbose`.
struct nexoptions {
  bool doPrintHelp = false;
  bool hasFilename = false;
  std::string filename;  // the input file's name; output names are made from it
  bool removeGAP = false;
  int percentGAPsite = 100;
  bool removeConst = false;
  int percentGAPinConst = 0;
  bool hasOutput = false;
  std::string outputname;
  bool doBegin = false;
  bool doEnd = false;
  int siteBegin = 0;
  int siteEnd = 0;
  std::string doFormat = "null";
  bool hasFormat = false;
  bool doParseSpName = false;
  std::vector<int> spField;  // header fields (from 1) that make a Fasta taxon name
  int nbSpField = 0;
  bool removeIllegalChar = false;
  bool doVerbose = false;
};

class Kestrin {
 public:
  // Historical size of the readers' line buffer; lines of any length are read.
  int MAXSITE;
  nexoptions opt;
  // The cells: importdata[taxon][site] is one character.
  std::vector<std::string> importdata;
  int importNbSp;
  int importNbSite;
  std::vector<std::string> importSpName;
  // Site marks (1 = marked) read by writeNexus; filled by getConstantSite and
  // getGAPsite, or assigned by the user of the class.
  std::vector<int> importConstantSite;
  std::vector<int> importGAPsite;
  // Correction log; opened, closed and owned by the user of the class.
  std::ostream* log_os;

  Kestrin();
  ~Kestrin();

  std::vector<int> parseField(const std::string& text, int& count);
  std::string getAlphabet(const std::vector<std::string>& data, int nbSp, int nbSite);
  // The cells of the matrix that the correction for an alphabet guess ("fdna",
  // "frna" or "fprotein") would replace, as (taxon, site) pairs in matrix order.
  std::vector<std::pair<int, int>> illegalCells(const std::string& guess) const;
  void checkPROTEIN_Character(std::vector<std::string>& data, int nbSp, int nbSite);
  void checkDNA_RNA_Character(std::vector<std::string>& data, int nbSp, int nbSite);
  std::vector<int> getConstantSite(int percent);
  std::vector<int> getGAPsite(int percent);
  void removingConstantSitePlot();
  void removingGAPSitePlot();
  int intersctionRemovedGAPremovedConstant();
  // The writers return false when the output file could not be written whole.
  bool writePhylip();
  bool writeNexus(const std::string& datatype);
  // The readers end the process with status 1 when the file cannot be read.
  void readNexus(const std::string& file);
  void readFasta(const std::string& file);
  void readPhylip(const std::string& file);

  // The name writeNexus and writePhylip write to.
  std::string outputName();

 private:
  [[noreturn]] void failRead(const std::string& kind, const std::string& detail);
  void log(const std::string& text);
  void allocate(int nbSp, int nbSite);
  // Turns into a gap, with a log line, every cell that accept() refuses; accept
  // may rewrite the cell it accepts (a lower-case letter into upper case).
  void correctCharacters(std::vector<std::string>& data, int nbSp, int nbSite,
                         const std::function<bool(char&)>& accept);
  // Share (per cent) of marked sites in a list of marks.
  double markedShare(const std::vector<int>& marks) const;
};

#endif
