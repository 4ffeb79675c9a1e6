#include <iostream>

#include "ConverterData.h"
#include "ReaderCommon.h"
#include "Readers.h"
#include "WordList.h"

// Sequential Phylip: the two counts, then for each sequence its name and its whole sequence,
// one word each. Names may be of any length.
bool readPhylip(const std::string& fileName) {
  std::ifstream in;
  if (!openAlignmentFile(fileName, in)) return false;

  std::string nbSpWord, nbSiteWord;
  int nbSp = 0, nbSite = 0;
  if (!(in >> nbSpWord >> nbSiteWord) || !wholeCount(nbSpWord, nbSp) ||
      !wholeCount(nbSiteWord, nbSite)) {
    std::cerr << "the file does not begin with the numbers of sequences and sites\n";
    return false;
  }

  // Only sequences hold sites: a site count that no sequence backs would make every
  // later pass over the sites run for nothing, however large the count.
  if (nbSp == 0 && nbSite > 0) {
    std::cerr << "no sequence holds the " << nbSite << " sites announced\n";
    return false;
  }
  std::vector<std::string> names;
  std::vector<std::string> rows;
  std::string name, sequence;
  for (int k = 0; k < nbSp; ++k) {
    if (!(in >> name >> sequence)) {
      std::cerr << "the file ends after " << k << " of the " << nbSp << " sequences\n";
      return false;
    }
    if (!freeOfNul(name + sequence, "sequence " + std::to_string(k + 1))) return false;
    if (sequence.size() != static_cast<std::size_t>(nbSite)) {
      std::cerr << "sequence '" << name << "' holds " << sequence.size() << " sites while "
                << nbSite << " are announced\n";
      return false;
    }
    names.push_back(name);
    rows.push_back(sequence);
  }
  std::string extra;
  if (in >> extra) {
    std::cerr << "the file holds more than the " << nbSp << " sequences announced: '" << extra
              << "' follows the last one\n";
    return false;
  }
  if (!namesAreDistinct(names)) return false;
  storeAlignment(names, rows, nbSite);
  return true;
}
