// The alignment of a chain: the Nexus and Phylip readers, the pseudo data of a
// simulating chain, and the per-site compressed alphabets derived from it.
//
// Every reader checks what it reads before it builds anything from it: the
// sizes in the header, every character of the matrix, and that some site is
// left once the columns missing in every taxon are dropped. Rows grow as
// characters are read, so a header that claims more than the file holds
// cannot make the reader allocate beyond the file's size.

#include <algorithm>
#include <cctype>
#include <iostream>
#include <limits>
#include <string>

#include "Constants.h"
#include "Fatal.h"
#include "MCParameters.h"

namespace {

const char* const kReadFailed = "error while reading data file\n";

// Ends the reading of an alignment: the reason, then the reader's own closing line.
[[noreturn]] void FailAlignment(const std::string& reason) { Fatal(reason + kReadFailed); }

// Skips whole lines until one equal to line; false at the end of input.
bool GoPastLine(std::istream& is, const std::string& line) {
  std::string current;
  while (std::getline(is, current)) {
    // A carriage return before the line feed (other systems' line end) is no part of the line.
    if (!current.empty() && current.back() == '\r') current.pop_back();
    if (current == line) return true;
  }
  return false;
}

// After the last row only the end of the matrix may come: nothing, or (Nexus) a ";" or "End;".
bool OnlyTheMatrixEndFollows(std::istream& is, bool nexus, std::string& found) {
  if (!(is >> found)) return true;
  if (!nexus) return false;
  std::string lower;
  for (char c : found) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return found[0] == ';' || lower == "end;";
}

// Skips blanks and bracketed Nexus comments, which may stand between the rows
// of a matrix; false when a comment is never closed.
bool SkipBlanksAndComments(std::istream& is) {
  while ((is >> std::ws).peek() == '[') {
    is.ignore(std::numeric_limits<std::streamsize>::max(), ']');
    if (is.eof()) return false;
  }
  return true;
}

// Skips characters, blanks never matching, up to and including c.
bool GoPastChar(std::istream& is, char c) {
  char x;
  while (is >> x) {
    if (x == c) return true;
  }
  return false;
}

bool GoPastWord(std::istream& is, const std::string& word) {
  std::string current;
  while (is >> current) {
    if (current == word) return true;
  }
  return false;
}

// A positive size from the header; the whole word must be the number.
bool ReadSize(std::istream& is, int& value) {
  long long v;
  if (!(is >> v)) return false;
  if (v < 1 || v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

bool IsMissing(char c) { return c == '-' || c == 'X' || c == '?'; }

int StateIndex(char c, const char* alphabet, int nstate) {
  for (int l = 0; l < nstate; l++) {
    if (alphabet[l] == c) return l;
  }
  return -2;
}

}  // namespace

void MCParameters::ReadDataFromFile(std::string spec) {
  if (spec == "simulAA" || spec == "simulNUC") {
    doSimulation = Yes;
    DataFileSpec = ChainName + ".nex";
    if (spec == "simulAA") {
      doSimulNUC = No;
      Nstate = 20;
      Alphabet = AminoAcids;
    } else {
      doSimulNUC = Yes;
      Nstate = 4;
      Alphabet = DNAletters;
    }
    DataOK = 1;
    return;
  }
  DataFileSpec = spec;
  std::string first;
  {
    itstream probe(OpenName(spec));  // a missing file throws to the caller
    probe >> first;
  }
  if (first == "#NEXUS") {
    ReadNexus();
  } else {
    std::cerr << "BEWARE ! phylip format works only for amino acids\n";
    ReadPhylip();
  }
}

void MCParameters::ClearAlignment() {
  SpeciesNames.clear();
  Data.clear();
  ZipData.clear();
  Orbit.clear();
  OrbitSize.clear();
  ZipSize.clear();
  Indices.clear();
  EmpiricalFreq.clear();
  DataOK = 0;
}

void MCParameters::ReadNexus() {
  const std::string name = OpenName(DataFileSpec);
  try {
    itstream is(name);
    if (!GoPastLine(is, "Begin data;")) {
      FailAlignment("error : no line \"Begin data;\" in data file " + name + "\n");
    }
    int ntaxa = 0;
    int nsite = 0;
    if (!GoPastChar(is, '=') || !ReadSize(is, ntaxa)) {
      FailAlignment("error : cannot read the number of taxa (ntax=) in data file " + name + "\n");
    }
    if (!GoPastChar(is, '=') || !ReadSize(is, nsite)) {
      FailAlignment("error : cannot read the number of sites (nchar=) in data file " + name + "\n");
    }
    std::string type;
    if (!GoPastChar(is, '=') || !(is >> type)) type.clear();
    if (type == "protein") {
      Nstate = 20;
      Alphabet = AminoAcids;
    } else if (type == "dna") {
      Nstate = 4;
      Alphabet = DNAletters;
    } else if (type == "rna") {
      Nstate = 4;
      Alphabet = RNAletters;
    } else {
      Fatal(name + ": error : cannot recognise data type\n");
    }
    if (!GoPastWord(is, "Matrix")) {
      FailAlignment("error : no word \"Matrix\" in data file " + name + "\n");
    }

    ClearAlignment();
    Ntaxa = ntaxa;
    Nsite = nsite;
    bool unrecognised = false;
    for (int i = 0; i < Ntaxa; i++) {
      if (!SkipBlanksAndComments(is)) {
        FailAlignment("error : data file " + name + " ends inside a comment before taxon " + std::to_string(i) +
                      " of " + std::to_string(Ntaxa) + "\n");
      }
      ReadTaxonRow(is, name, i, [&](int k, char c) {
        std::cerr << "taxon " << i << "  site  " << k << '\t' << c << '\n';
        unrecognised = true;
      });
    }
    // A bad character stops the read here, before any table is built from it.
    if (unrecognised) Fatal(name + ": error in data matrix : -2\n");
    std::string after;
    SkipBlanksAndComments(is);
    if (!OnlyTheMatrixEndFollows(is, true, after)) {
      FailAlignment("error : data file " + name + " holds more taxa than ntax=" + std::to_string(Ntaxa) + ": \"" +
                    after + "\" follows taxon " + SpeciesNames[Ntaxa - 1] + "\n");
    }
    FinishAlignment(name, false);
  } catch (int) {
    Fatal(kReadFailed);
  }
}

void MCParameters::ReadPhylip() {
  const std::string name = OpenName(DataFileSpec);
  try {
    itstream is(name);
    int ntaxa = 0;
    int nsite = 0;
    if (!ReadSize(is, ntaxa) || !ReadSize(is, nsite)) {
      FailAlignment("error : cannot read the numbers of taxa and sites at the head of data file " +
                    name + "\n");
    }
    Nstate = 20;
    Alphabet = AminoAcids;
    ClearAlignment();
    Ntaxa = ntaxa;
    Nsite = nsite;
    for (int i = 0; i < Ntaxa; i++) {
      ReadTaxonRow(is, name, i, [&](int k, char c) {
        Fatal(name + ": error : species " + SpeciesNames[i] + " column " + std::to_string(k + 1) +
              " : does not recognize character " + std::string(1, c) + "\n");
      });
    }
    std::string after;
    if (!OnlyTheMatrixEndFollows(is, false, after)) {
      FailAlignment("error : data file " + name + " holds more than " + std::to_string(Ntaxa) + " taxa: \"" + after +
                    "\" follows taxon " + SpeciesNames[Ntaxa - 1] + "\n");
    }
    FinishAlignment(name, true);
  } catch (int) {
    Fatal(kReadFailed);
  }
}

void MCParameters::ReadTaxonRow(std::istream& is, const std::string& file, int i,
                                const std::function<void(int, char)>& unknown) {
  // Rows are added as the file gives them, never ahead of it.
  SpeciesNames.emplace_back();
  Data.emplace_back();
  if (!(is >> SpeciesNames[i])) {
    FailAlignment("error : data file " + file + " ends before taxon " + std::to_string(i) +
                  " of " + std::to_string(Ntaxa) + "\n");
  }
  for (int k = 0; k < Nsite; k++) {
    char c;
    if (!(is >> c)) {
      FailAlignment("error : data file " + file + " ends inside the sequence of taxon " +
                    SpeciesNames[i] + " after " + std::to_string(k) + " of " +
                    std::to_string(Nsite) + " characters\n");
    }
    const int code = IsMissing(c) ? -1 : StateIndex(c, Alphabet, Nstate);
    if (code == -2) unknown(k, c);
    Data[i].push_back(code);
  }
  // The sequence may run over several lines, but it ends with its last character: a
  // longer row (or a shorter one, whose gap the next name filled) is refused here.
  const int next = is.peek();
  if (next != std::char_traits<char>::eof() && !std::isspace(next) && next != ';') {
    FailAlignment("error : in data file " + file + " the sequence of taxon " + SpeciesNames[i] + " (row " +
                  std::to_string(i + 1) + ") does not end after its " + std::to_string(Nsite) +
                  " characters (nchar)\n");
  }
}

void MCParameters::FinishAlignment(const std::string& file, bool reportDropped) {
  Nnode = 2 * Ntaxa - 1;  // every taxon is in the file, so this fits
  const int before = Nsite;
  RemoveAllMissingSites();
  if (reportDropped && Nsite < before) {
    std::cerr << before - Nsite << " empty columns were removed\n";
  }
  if (Nsite == 0) {
    FailAlignment("error : no site left in data file " + file +
                  " once the sites missing in every taxon are removed\n");
  }
  AllocateSiteTables();
  RegisterWithData();
  DataOK = 1;
  ComputeEmpiricalFrequencies();
}

void MCParameters::RemoveAllMissingSites() {
  int kept = 0;
  for (int j = 0; j < Nsite; j++) {
    bool allMissing = true;
    for (int i = 0; i < Ntaxa && allMissing; i++) allMissing = (Data[i][j] == -1);
    if (allMissing) continue;
    for (int i = 0; i < Ntaxa; i++) Data[i][kept] = Data[i][j];
    kept++;
  }
  for (int i = 0; i < Ntaxa; i++) Data[i].resize(kept);
  Nsite = kept;
}

void MCParameters::AllocateSiteTables() {
  Indices.assign(Nsite, std::vector<int>(Nstate, 0));
  ZipSize.assign(Nsite, 0);
  OrbitSize.assign(Nsite, 0);
  Orbit.assign(Nsite, std::vector<int>(Nstate, 0));
  ZipData.assign(Ntaxa, std::vector<int>(Nsite, -1));
}

void MCParameters::ComputeEmpiricalFrequencies() {
  EmpiricalFreq.assign(Nstate, 0.0);
  double total = 0;
  for (int i = 0; i < Ntaxa; i++) {
    for (int j = 0; j < Nsite; j++) {
      const int x = Data[i][j];
      if (x == -1) continue;
      EmpiricalFreq[x] += 1;
      total += 1;
    }
  }
  for (int k = 0; k < Nstate; k++) EmpiricalFreq[k] /= total;
}

std::string MCParameters::DeclaredSizeRefusal(long long ntaxa, long long nsite) {
  constexpr long long kMaxCells = 100000000;
  if (ntaxa <= NtaxaMax && ntaxa * nsite <= kMaxCells) return "";
  return "an alignment of " + std::to_string(ntaxa) + " taxa and " + std::to_string(nsite) +
         " sites is too large (at most " + std::to_string(NtaxaMax) + " taxa and " +
         std::to_string(kMaxCells) + " cells)";
}

void MCParameters::readSimulationSize(itstream& is) {
  std::string word;
  is >> word;
  if (word != "taxa") Fatal("ERROR: in MCParameters::readSimulationSize, should read taxa\n");
  if (!ReadSize(is, Ntaxa)) {
    Fatal("error : the number of taxa after \"taxa\" must be a whole number of at least 1\n");
  }
  word.clear();
  is >> word;
  if (word != "site") Fatal("ERROR: in MCParameters::readSimulationSize, should read site\n");
  if (!ReadSize(is, Nsite)) {
    Fatal("error : the number of sites after \"site\" must be a whole number of at least 1\n");
  }
  const std::string refusal = DeclaredSizeRefusal(Ntaxa, Nsite);
  if (!refusal.empty()) Fatal("error : the pseudo data of " + ChainName + ": " + refusal + "\n");
  SpeciesNames.assign(Ntaxa, std::string());
  for (int i = 0; i < Ntaxa; i++) SpeciesNames[i] = "seq" + std::to_string(i);
  EmpiricalFreq.assign(Nstate, 1.0 / Nstate);
  Data.assign(Ntaxa, std::vector<int>(Nsite, -1));
  Nnode = 2 * Ntaxa - 1;
  AllocateSiteTables();
  RegisterWithData();
}

void MCParameters::RegisterWithData() {
  // Callers may have replaced Data (the pseudo-data step does): size the tables to it.
  if (static_cast<int>(Orbit.size()) != Nsite || static_cast<int>(ZipData.size()) != Ntaxa) {
    AllocateSiteTables();
  }
  double speed = 0;
  for (int j = 0; j < Nsite; j++) {
    std::vector<int>& orbit = Orbit[j];
    std::fill(orbit.begin(), orbit.end(), 0);
    int size = 0;
    for (int i = 0; i < Ntaxa; i++) {
      const int x = Data[i][j];
      if (x != -1 && !orbit[x]) {
        orbit[x] = 1;
        Indices[j][size] = x;
        size++;
      }
    }
    OrbitSize[j] = size;
    ZipSize[j] = (size < Nstate) ? size + 1 : size;
    for (int i = 0; i < Ntaxa; i++) {
      const int x = Data[i][j];
      if (x == -1) {
        ZipData[i][j] = -1;
        continue;
      }
      int l = 0;
      while (l < size && Indices[j][l] != x) l++;
      if (l == size) std::cerr << "QuorvParameters::RegisterWithData : error in zip data making\n";
      ZipData[i][j] = l;
    }
    speed += static_cast<double>(Nstate * Nstate) / (ZipSize[j] * ZipSize[j]);
  }
  SpeedFactor = speed / Nsite;
}
