#include "Bipartition.h"

#include <cstdlib>
#include <iostream>

#include "Fatal.h"
#include "TaxaParameters.h"

Bipartition::Bipartition(TaxaParameters* inParam) : mParam(inParam) {
  Ntaxa = inParam ? inParam->Ntaxa : 0;
  mArray.assign(Ntaxa, 0);
}

Bipartition& Bipartition::operator=(const std::string& text) {
  if (static_cast<int>(text.size()) < Ntaxa) Fatal("error in Bipartition::operator=(string)\n");
  for (int i = 0; i < Ntaxa; i++) {
    switch (text[i]) {
      case '.': mArray[i] = 0; break;
      case '*': mArray[i] = 1; break;
      case ' ': mArray[i] = -1; break;
      default: Fatal("error in Bipartition::operator=(string)\n");
    }
  }
  return *this;
}

int Bipartition::GetTaxonStatus(int index) const {
  if (index == -1) return -3;
  if (index < 0 || index >= Ntaxa)
    Fatal("error in Bipartition::GetTaxonStatus: taxon index " + std::to_string(index) +
          " is outside the split (0 to " + std::to_string(Ntaxa - 1) + ")\n");
  return mArray[index];
}

void Bipartition::SetTaxon(int index) {
  if (index < 0 || index >= Ntaxa || mArray[index] == -1)
    Fatal("error in Bipartition::SetTaxon\n");
  mArray[index] = 1;
}

void Bipartition::CheckSameSize(const Bipartition& B, const char* operation) const {
  if (B.Ntaxa != Ntaxa)
    Fatal(std::string("error in Bipartition::") + operation +
          ": splits of taxon sets of different sizes (" + std::to_string(Ntaxa) + " and " +
          std::to_string(B.Ntaxa) + ")\n");
}

Boolean Bipartition::operator==(const Bipartition& B) const {
  CheckSameSize(B, "operator==");
  return mArray == B.mArray;
}

Bipartition& Bipartition::operator|=(const Bipartition& B) {
  CheckSameSize(B, "operator|=");
  for (int i = 0; i < Ntaxa; i++)
    if (mArray[i] != -1) mArray[i] |= B.mArray[i];
  return *this;
}

Bipartition& Bipartition::operator&=(const Bipartition& B) {
  CheckSameSize(B, "operator&=");
  for (int i = 0; i < Ntaxa; i++)
    if (mArray[i] != -1) mArray[i] &= B.mArray[i];
  return *this;
}

Bipartition Bipartition::operator!() const {
  Bipartition out(*this);
  for (int& code : out.mArray) {
    if (code == 0)
      code = 1;
    else if (code == 1)
      code = 0;
  }
  return out;
}

Boolean Bipartition::IsCompatibleWith(const Bipartition& B) const {
  Boolean orientation = 0;
  return IsCompatibleWith(B, orientation);
}

Boolean Bipartition::IsCompatibleWith(const Bipartition& B, Boolean& Orientation) const {
  Bipartition meet(*this);
  meet &= B;
  if (meet == B || meet == *this) {
    Orientation = 1;
    return 1;
  }
  Orientation = 0;
  Bipartition complement = !(*this);
  Bipartition outside(complement);
  outside &= B;
  return (outside == B || outside == complement) ? 1 : 0;
}

Boolean Bipartition::IsInformative() const {
  int ones = 0, zeros = 0;
  for (int code : mArray) {
    if (code == 1) ones++;
    if (code == 0) zeros++;
  }
  return (ones >= 2 && zeros >= 2) ? 1 : 0;
}

void Bipartition::Modulo() {
  int first = 0;
  while (first < Ntaxa && mArray[first] == -1) first++;
  if (first == Ntaxa || mArray[first] != 1) return;
  for (int& code : mArray) {
    if (code == 0)
      code = 1;
    else if (code == 1)
      code = 0;
  }
}

int Bipartition::sizeBip() const {
  int ones = 0, zeros = 0;
  for (int code : mArray) {
    if (code == 1)
      ones++;
    else if (code == 0)
      zeros++;
    else {
      std::cerr << "error in Bipartition::sizeBip()\n";
      std::cerr << "found : " << code << "\n";
      FatalExit();
    }
  }
  return ones < zeros ? ones : zeros;
}

void Bipartition::WriteToStream(std::ostream& os) const {
  for (int code : mArray) {
    switch (code) {
      case 0: os << '.'; break;
      case 1: os << '*'; break;
      case -1: os << ' '; break;
      default:
        std::cerr << "error in Bipartition::WriteToStream(ostream& os)\n";
        std::cerr << "found : " << code << "\n";
        FatalExit();
    }
  }
}

void Bipartition::ReadFromStream(std::istream& is) {
  std::string word;
  is >> word;
  *this = word;
}
