/*
 * Keeps an ordered list of taxon names in which a name's position is the taxon index that leaves
 * carry as their label. The list can come from an array, a tree, a TaxaList text block or a Nexus
 * translation table, and each of these sets Ntaxa together with the names, since lookups are
 * checked against Ntaxa alone. WriteToStream produces the block that the file constructor reads
 * back.
 */
#include "TaxaParameters.h"

#include <fstream>
#include <iostream>

#include "Fatal.h"
#include "Tree.h"

namespace {

// Removes every occurrence of `c` from `word` (translation-table names may carry a
// trailing comma).
std::string WithoutChar(const std::string& word, char c) {
  std::string out;
  for (char x : word)
    if (x != c) out += x;
  return out;
}

// Largest taxon count a text block may announce before any name is read; a count
// beyond it cannot come from a real data set and would only make us allocate blindly.
const int MaxAnnouncedTaxa = 1000000;

}  // namespace

TaxaParameters::TaxaParameters() = default;

TaxaParameters::TaxaParameters(std::string filename) {
  std::ifstream is(filename);
  if (!is) Fatal("error in TaxaParameters::constructor from file: cannot open " + filename + "\n");
  std::string word;
  is >> word;
  if (word != "TaxaList") Fatal("error in TaxaParameters::constructor from file\n");
  ReadFromStream(is);
}

TaxaParameters::TaxaParameters(int N, const std::string* inNames) : Ntaxa(N) {
  if (N < 0) Fatal("error in TaxaParameters: negative number of taxa\n");
  SpeciesNames.resize(N);
  // With a null inNames the set still has N taxa, all with empty names.
  if (inNames)
    for (int i = 0; i < N; i++) SpeciesNames[i] = inNames[i];
}

TaxaParameters::TaxaParameters(const TaxaParameters& from)
    : mParam(from.mParam), Ntaxa(from.Ntaxa), SpeciesNames(from.SpeciesNames) {}

TaxaParameters::TaxaParameters(Tree* inTree) {
  Ntaxa = inTree->GetSize();
  // The array must have its full size before the call, which fills it through a bare pointer.
  SpeciesNames.resize(Ntaxa);
  inTree->GetSpeciesNames(SpeciesNames.data());
}

std::string TaxaParameters::GetSpeciesName(int index) const {
  // PolyNode::SetNames passes leaf labels here, so a leaf still at the default label -1 ends up in
  // this check.
  if (index < 0 || index >= Ntaxa)
    Fatal("error in TaxaParameters::GetSpeciesName: taxon index " + std::to_string(index) +
          " is outside the taxon set (0 to " + std::to_string(Ntaxa - 1) + ")\n");
  return SpeciesNames[index];
}

// Expects the word TaxaList to have been consumed already, as the file constructor does.
void TaxaParameters::ReadFromStream(std::istream& is) {
  std::string word;
  is >> word;
  if (word != "Ntaxa") Fatal("error in TaxaParameters::ReadFromStream\n");
  int n = 0;
  // The count is checked before it sizes the array, because a negative int would turn into a huge
  // unsigned size.
  if (!(is >> n) || n < 0 || n > MaxAnnouncedTaxa)
    Fatal("error in TaxaParameters::ReadFromStream : unreadable or impossible taxon count\n");
  Ntaxa = n;
  SpeciesNames.assign(n, std::string());
  bool named = false;
  while (true) {
    if (!(is >> word))
      Fatal("error in TaxaParameters::ReadFromStream : input ended before \"End\"\n");
    if (word == "End") break;
    if (word == "Names") {
      for (int i = 0; i < Ntaxa; i++)
        if (!(is >> SpeciesNames[i]))
          Fatal("error in TaxaParameters::ReadFromStream : input ended inside the names\n");
      named = true;
    } else {
      Fatal("error in TaxaParameters::ReadFromStream : does not recognise " + word + "\n");
    }
  }
  // Without a Names section the indices serve as names: Ntaxa 3 gives "0", "1" and "2".
  if (!named)
    for (int i = 0; i < Ntaxa; i++) SpeciesNames[i] = std::to_string(i);
}

void TaxaParameters::WriteToStream(std::ostream& os) const {
  os << "TaxaList\n\n";
  os << "Ntaxa " << Ntaxa << "\n";
  os << "Names\n";
  for (int i = 0; i < Ntaxa; i++) os << SpeciesNames[i] << "\n";
  os << "End\n\n";
}

// Table keys are read but dropped, so order alone decides the index: "1 Homo, 2 Pan ;" gives Homo
// index 0 and Pan index 1. The closing semicolon has to stand as a word of its own.
void TaxaParameters::ReadNexus(std::istream& is) {
  std::string word;
  while (true) {
    if (!(is >> word))
      Fatal("error when reading tree list from nexus filz: did not find 'Translate' keyword\n");
    if (word == "Translate") break;
  }
  std::vector<std::string> names;
  std::string key;
  while (true) {
    if (!(is >> key))
      Fatal("error when reading tree list from nexus file: input ended inside the translation table\n");
    if (key == ";") break;
    if (!(is >> word))
      Fatal("error when reading tree list from nexus file: input ended inside the translation table\n");
    names.push_back(WithoutChar(word, ','));
  }
  mParam = nullptr;
  // Counted before the move below, after which the size of names can no longer be relied on.
  Ntaxa = static_cast<int>(names.size());
  SpeciesNames = std::move(names);
}
