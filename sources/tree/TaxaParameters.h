#ifndef TAXAPARAMETERS_H
#define TAXAPARAMETERS_H

#include <iosfwd>
#include <string>
#include <vector>

class MCParameters;
class Tree;

// An ordered list of taxon names: a taxon's index in the list is the number by which
// trees, splits and tree lists refer to it. Names are single words in every text form.
//
// A set copied from the run parameters is made by whoever knows them:
//   TaxaParameters set(param->Ntaxa, names); set.mParam = param;
// (the names are copied, so later changes of the run parameters do not show).
class TaxaParameters {
 public:
  MCParameters* mParam = nullptr;        // run parameters the set was copied from; not owned
  int Ntaxa = 0;                         // number of taxa
  std::vector<std::string> SpeciesNames; // Ntaxa names, index = taxon number

  TaxaParameters();
  explicit TaxaParameters(std::string filename);
  TaxaParameters(int N, const std::string* inNames);
  TaxaParameters(const TaxaParameters& from);
  explicit TaxaParameters(Tree* inTree);
  TaxaParameters& operator=(const TaxaParameters& from) = default;

  // Copy of the name of taxon `index`; an index outside the set ends the process.
  std::string GetSpeciesName(int index) const;
  int GetNtaxa() const { return Ntaxa; }

  // Taxon block: "TaxaList", "Ntaxa <n>", "Names", one name a line, "End".
  void ReadFromStream(std::istream& is);
  void WriteToStream(std::ostream& os) const;

  // Names of a Nexus translation table ("Translate key name key name ... ;").
  void ReadNexus(std::istream& is);
};

#endif
