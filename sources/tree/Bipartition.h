#ifndef BIPARTITION_H
#define BIPARTITION_H

#include <iosfwd>
#include <string>
#include <vector>

#include "TreeTypes.h"

class TaxaParameters;

// A split of the taxa of a taxon set into two sides. Per taxon index the code is
// 0 (side 0), 1 (side 1) or -1 (taxon absent). Text form: one character per taxon,
// "." for side 0, "*" for side 1, a space for an absent taxon.
// Normal form (Modulo): the first present taxon lies on side 0.
class Bipartition {
 public:
  std::vector<int> mArray;          // code per taxon index
  TaxaParameters* mParam = nullptr; // the taxon set; not owned
  int Ntaxa = 0;                    // the set's taxon count when the split was made

  explicit Bipartition(TaxaParameters* inParam);
  Bipartition(const Bipartition& from) = default;
  Bipartition& operator=(const Bipartition& from) = default;
  Bipartition& operator=(const std::string& text);

  int GetTaxonStatus(int index) const;
  void SetTaxon(int index);
  TaxaParameters* GetParameters() const { return mParam; }

  Boolean operator==(const Bipartition& B) const;
  Boolean operator!=(const Bipartition& B) const { return !(*this == B); }
  Bipartition& operator|=(const Bipartition& B);
  Bipartition& operator&=(const Bipartition& B);
  Bipartition operator!() const;

  Boolean IsCompatibleWith(const Bipartition& B) const;
  Boolean IsCompatibleWith(const Bipartition& B, Boolean& Orientation) const;
  Boolean IsInformative() const;
  void Modulo();
  int sizeBip() const;

  void WriteToStream(std::ostream& os) const;
  void ReadFromStream(std::istream& is);

 private:
  // Ends the process when B was made on a taxon set of another size.
  void CheckSameSize(const Bipartition& B, const char* operation) const;
};

#endif
