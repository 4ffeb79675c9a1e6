#include <cctype>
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

// Where the matrix ends: a line beginning with ";" or "end;" (any case), or the end
// of the file.
static bool endsTheMatrix(const std::string& word) {
  if (word.empty() || word[0] == ';') return true;
  std::string lower;
  for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "end;";
}

// Sequential Nexus as the converter writes it: one line per sequence after "Matrix", the
// name and the sequence as its two words (a ";" may close the last one); blank lines and
// bracketed comments may stand between the lines. Every sequence
// holds exactly the announced number of sites, and no row follows the announced number
// of sequences.
bool readNexus(const std::string& fileName) {
  std::ifstream in;
  std::string line;
  long long lineNumber = 1;
  if (!openAlignmentFile(fileName, in) || !readLine(in, line) || line != "#NEXUS") {
    std::cerr << "Nexus file should begin by #NEXUS\n";
    return false;
  }
  bool found = false;
  while (!found && readLine(in, line)) {
    ++lineNumber;
    found = line == "Begin data;";
  }
  if (!found) {
    std::cerr << "reach EOF while waiting for \"Begin data;\"";
    return false;
  }

  int nbSp = 0, nbSite = 0;
  if (!readLine(in, line) || !readDimensions(line, nbSp, nbSite)) {
    std::cerr << "no numbers of sequences and sites in the dimensions line after \"Begin data;\"\n";
    return false;
  }
  // Only sequences hold sites: a site count that no sequence backs would make every
  // later pass over the sites run for nothing, however large the count.
  if (nbSp == 0 && nbSite > 0) {
    std::cerr << "no sequence holds the " << nbSite << " sites announced\n";
    return false;
  }
  readLine(in, line);  // the format line
  if (!readLine(in, line) || firstWord(line) != "Matrix") {
    std::cerr << "expected to read \"Matrix\"\n";
    return false;
  }
  lineNumber += 3;

  std::vector<std::string> names;
  std::vector<std::string> rows;
  for (int k = 0; k < nbSp; ++k) {
    if (!readMatrixLine(in, line, lineNumber)) {
      std::cerr << "the matrix ends after " << k << " of the " << nbSp << " sequences\n";
      return false;
    }
    if (!freeOfNul(line, "line " + std::to_string(lineNumber))) return false;
    std::istringstream words(line);
    std::string name, sequence, more;
    words >> name >> sequence >> more;
    const bool last = k == nbSp - 1;
    if (last && more.empty() && !sequence.empty() && sequence.back() == ';') sequence.pop_back();
    const std::string row = "row " + std::to_string(k + 1) + " ('" + name + "')";
    if (sequence.size() < static_cast<std::size_t>(nbSite)) {
      std::cerr << row << " holds " << sequence.size() << " sites, fewer than the " << nbSite
                << " announced\n";
      return false;
    }
    if (sequence.size() > static_cast<std::size_t>(nbSite) || !(more.empty() || (last && more == ";"))) {
      std::cerr << row << " holds more than the " << nbSite << " sites announced\n";
      return false;
    }
    names.push_back(name);
    rows.push_back(sequence);
  }
  if (readMatrixLine(in, line, lineNumber)) {
    const std::string word = firstWord(line);
    if (!endsTheMatrix(word)) {
      std::cerr << "the matrix holds more than the " << nbSp << " sequences announced: row " << nbSp + 1
                << " ('" << word << "') follows\n";
      return false;
    }
  }
  if (!namesAreDistinct(names)) return false;
  storeAlignment(names, rows, nbSite);
  return true;
}
