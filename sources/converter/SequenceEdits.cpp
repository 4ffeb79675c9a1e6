/*
 * Changes the alignment globals in place: two edits driven by a list file reorder or rename whole
 * sequences, two others rewrite single cells. The list edits load their words through listOrStop
 * and find sequences through an index from name to positions. importSpName[k] and importdata[k]
 * describe one sequence and must stay in step, so reordering moves both while renaming touches the
 * name alone. A list that does not fit ends the run through stopWith.
 */
#include "SequenceEdits.h"

#include <iterator>
#include <set>
#include <unordered_map>
#include <vector>

#include "ConverterData.h"
#include "ConverterOptions.h"
#include "ConverterStop.h"
#include "WordList.h"

static std::vector<std::string> listOrStop(const std::string& function, const std::string& listFile) {
  std::vector<std::string> words;
  if (!readWordList(listFile, words))
    stopWith("ERROR in " + function + ": cannot open the list " + listFile + "\n");
  return words;
}

// The sequences of each name, in index order, so that "the first sequence named x" is
// found without walking the alignment.
using NameIndex = std::unordered_map<std::string, std::set<int>>;

static NameIndex indexNames() {
  NameIndex index;
  index.reserve(importSpName.size());
  for (int k = 0; k < importNbSp; ++k) index[importSpName[k]].insert(k);
  return index;
}

// Gives the lowest position, as the set is ordered, or -1. An emptied set counts as absent,
// because renaming erases positions but leaves the key behind.
static int firstSequenceNamed(const NameIndex& index, const std::string& name) {
  auto found = index.find(name);
  return found == index.end() || found->second.empty() ? -1 : *found->second.begin();
}

void permutsequence(const std::string& listFile) {
  const std::vector<std::string> order = listOrStop("permutsequence", listFile);
  if (order.size() != static_cast<std::size_t>(importNbSp))
    stopWith("ERROR in permutsequence: read " + std::to_string(order.size()) + " in rename list " +
             listFile + " while atempting " + std::to_string(importNbSp) + " in datafile  " +
             opt.filename + "\n");

  // Every position must receive a distinct sequence, or a row would be lost.
  const NameIndex index = indexNames();
  // source[k] is the old position of the sequence that goes to position k: names a, b, c with the
  // list c, a, b give 2, 0, 1. A dataset with two sequences of one name ends the run here, since
  // the name resolves to the lower position both times.
  std::vector<int> source(importNbSp);
  std::vector<int> taken(importNbSp, 0);
  for (int k = 0; k < importNbSp; ++k) {
    const int from = firstSequenceNamed(index, order[k]);
    if (from < 0)
      stopWith("ERROR in permutsequence: no sequence '" + order[k] + "' to move in dataset " +
               opt.filename + "\n");
    if (taken[from])
      stopWith("ERROR in permutsequence: sequence '" + order[k] + "' is given twice in list " +
               listFile + "\n");
    taken[from] = 1;
    source[k] = from;
  }

  std::vector<std::string> names(importNbSp), rows(importNbSp);
  for (int k = 0; k < importNbSp; ++k) {
    // Moving out of the globals works only because source holds each position once; a repeated one
    // would read a moved-from string.
    names[k] = std::move(importSpName[source[k]]);
    rows[k] = std::move(importdata[source[k]]);
  }
  importSpName = std::move(names);
  importdata = std::move(rows);
}

void getRenamedList(const std::string& listFile) {
  const std::vector<std::string> words = listOrStop("getRenamedList", listFile);
  // Integer division drops an unpaired last word: 7 words count as 3 pairs.
  const std::size_t nbPairs = words.size() / 2;
  if (nbPairs != static_cast<std::size_t>(importNbSp))
    stopWith("ERROR in getRenamedList: read " + std::to_string(nbPairs) + " in rename list " +
             listFile + " while atempting " + std::to_string(importNbSp) + " in datafile  " +
             opt.filename + "\n");

  // Pairs apply in order, each to the first sequence that holds the old name by then.
  NameIndex index = indexNames();
  // With sequences a, b the pairs (a, b), (b, a) do not swap the names: the first makes position 0
  // a second b, then the second finds position 0 again and turns it back into a.
  for (std::size_t pair = 0; pair < nbPairs; ++pair) {
    const std::string& oldName = words[2 * pair];
    const std::string& newName = words[2 * pair + 1];
    const int k = firstSequenceNamed(index, oldName);
    if (k < 0)
      stopWith("ERROR in getRenamedList: no sequence '" + oldName + "' to rename in dataset " +
               opt.filename + "\n");
    // Erase before insert, so that a pair with two equal names leaves the position in the index.
    index[oldName].erase(k);
    index[newName].insert(k);
    importSpName[k] = newName;
  }
  // Two sequences of one name could not be told apart, nor read back.
  for (const auto& entry : index) {
    if (entry.second.size() > 1)
      stopWith("ERROR in getRenamedList: after renaming by " + listFile + " sequences " +
               std::to_string(*entry.second.begin() + 1) + " and " + std::to_string(*std::next(entry.second.begin()) + 1) +
               " are both named '" + entry.first + "'\n");
  }
}

static bool isNucleotideOrGap(char c) {
  return c == 'A' || c == 'C' || c == 'G' || c == 'T' || c == 'U' || c == gapCell;
}

static bool isLowerNucleotide(char c) {
  return c == 'a' || c == 'c' || c == 'g' || c == 't' || c == 'u';
}

void checkDNA_RNA_Character() {
  const bool logging = log_os.is_open();
  if (logging) log_os << "*********************** checkDNA_RNA_Character ***********************\n";
  long long replaced = 0;
  for (int k = 0; k < importNbSp; ++k) {
    std::string& row = importdata[k];
    for (int site = 0; site < importNbSite; ++site) {
      char& cell = row[site];
      if (cell == emptyCell || isNucleotideOrGap(cell)) continue;
      // A change of case is neither logged nor counted in replaced.
      if (isLowerNucleotide(cell)) {
        cell = static_cast<char>(cell - 'a' + 'A');
        continue;
      }
      if (logging)
        log_os << "illegal character " << cell << "\t: " << importSpName[k] << "\tsite: " << site << "\n";
      cell = gapCell;
      ++replaced;
    }
    if (logging) log_os << "\n";
  }
  if (logging && replaced > 0) log_os << "force correction of " << replaced << " illegal characters to: -\n";
}

void RYrecoding() {
  for (std::string& row : importdata)
    for (char& cell : row) {
      if (cell == gapCell || cell == emptyCell) continue;
      // C, T and U give Y, and so does a code such as N unless checkDNA_RNA_Character has made it
      // a gap before.
      cell = (cell == 'A' || cell == 'G' || cell == 'a' || cell == 'g') ? 'R' : 'Y';
    }
}
