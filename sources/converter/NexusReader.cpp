#include <iostream>
#include <sstream>

#include "ConverterData.h"
#include "ReaderCommon.h"
#include "Readers.h"
#include "WordList.h"

// The dimensions line, with blanks put around "=" and before ";", read as words: three are
// skipped, then the number of sequences, two more skipped, then the number of sites.
static bool readDimensions(const std::string& line, int& nbSp, int& nbSite) {
  std::string spaced;
  for (char c : line) {
    if (c == '=') spaced += " = ";
    else if (c == ';') spaced += " ;";
    else spaced += c;
  }
  std::istringstream words(spaced);
  std::string skipped, nbSpWord, nbSiteWord;
  return (words >> skipped >> skipped >> skipped >> nbSpWord >> skipped >> skipped >> nbSiteWord) &&
         wholeCount(nbSpWord, nbSp) && wholeCount(nbSiteWord, nbSite);
}

static std::string firstWord(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  words >> word;
  return word;
}

// Sequential Nexus as the converter writes it: one line per sequence after "Matrix", the
// name and the sequence as its first two words. Nothing after the last sequence is read.
bool readNexus(const std::string& fileName) {
  std::ifstream in;
  std::string line;
  if (!openAlignmentFile(fileName, in) || !std::getline(in, line) || line != "#NEXUS") {
    std::cerr << "Nexus file should begin by #NEXUS\n";
    return false;
  }
  bool found = false;
  while (!found && std::getline(in, line)) found = line == "Begin data;";
  if (!found) {
    std::cerr << "reach EOF while waiting for \"Begin data;\"";
    return false;
  }

  int nbSp = 0, nbSite = 0;
  if (!std::getline(in, line) || !readDimensions(line, nbSp, nbSite)) {
    std::cerr << "no numbers of sequences and sites in the dimensions line after \"Begin data;\"\n";
    return false;
  }
  // Only sequences hold sites: a site count that no sequence backs would make every
  // later pass over the sites run for nothing, however large the count.
  if (nbSp == 0 && nbSite > 0) {
    std::cerr << "no sequence holds the " << nbSite << " sites announced\n";
    return false;
  }
  std::getline(in, line);  // the format line
  if (!std::getline(in, line) || firstWord(line) != "Matrix") {
    std::cerr << "expected to read \"Matrix\"\n";
    return false;
  }

  std::vector<std::string> names;
  std::vector<std::string> rows;
  for (int k = 0; k < nbSp; ++k) {
    if (!std::getline(in, line)) {
      std::cerr << "the matrix ends after " << k << " of the " << nbSp << " sequences\n";
      return false;
    }
    std::istringstream words(line);
    std::string name, sequence;
    words >> name >> sequence;
    if (sequence.size() < static_cast<std::size_t>(nbSite)) return false;
    sequence.resize(nbSite);
    names.push_back(name);
    rows.push_back(sequence);
  }
  storeAlignment(names, rows, nbSite);
  return true;
}
