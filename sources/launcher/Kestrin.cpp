/*
 * Reads an aligned sequence matrix from Nexus, Fasta or Phylip text, guesses its alphabet, turns
 * characters outside that alphabet into gaps, marks constant and gap-rich sites, and writes the
 * matrix as Nexus or Phylip. A reader has to run first: it fills the names and the rows, one
 * string per taxon with one character per site, and the later steps index them without further
 * bounds checks. A reader that meets bad input ends the process, so no caller goes on with a
 * partial matrix. The site scans return their marks, while the Nexus writer takes them from
 * members that must be set beforehand. The global options steer these steps and are partly updated
 * by them.
 */
#include "Kestrin.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unordered_map>

#include "DurableFile.h"

namespace {

// One-letter alphabet tables of this class, gap last.
const char* const nAminoAcids[21] = {"A", "C", "D", "E", "F", "G", "H", "I", "K", "L", "M",
                                     "N", "P", "Q", "R", "S", "T", "V", "W", "Y", "-"};
// Must keep the order of nAminoAcids: acceptCell finds a letter here and takes the upper-case one
// at the same index. The nucleotide pairs below follow the same rule.
const char* const naminoacids[21] = {"a", "c", "d", "e", "f", "g", "h", "i", "k", "l", "m",
                                     "n", "p", "q", "r", "s", "t", "v", "w", "y", "-"};
const char* const nDNAletters[5] = {"A", "C", "G", "T", "-"};
const char* const ndnaletters[5] = {"a", "c", "g", "t", "-"};
// Differs from the DNA table only in U for T, so an alignment with neither letter is legal in
// both.
const char* const nRNAletters[5] = {"A", "C", "G", "U", "-"};
const char* const nrnaletters[5] = {"a", "c", "g", "u", "-"};


// Shared by writePhylip, which cuts rows into blocks of this width, and readPhylip, which accepts
// no other width.
const int kPhylipBlock = 50;

// The table is taken by reference to an array, so its length N comes from the type and cannot
// disagree with the table. Returns the index, or -1 when the letter is missing.
template <size_t N>
int indexIn(const char* const (&table)[N], char cell) {
  for (size_t i = 0; i < N; i++) {
    if (table[i][0] == cell) return static_cast<int>(i);
  }
  return -1;
}

template <size_t N>
bool isIn(const char* const (&table)[N], char cell) {
  return indexIn(table, cell) >= 0;
}

// A cell of the alphabet whose letters are `upper`, with their lower-case forms
// in `lower` in the same order: kept when upper holds it, upper-cased when lower
// holds it; refused when neither does.
template <size_t U, size_t L>
bool acceptCell(char& cell, const char* const (&upper)[U], const char* const (&lower)[L]) {
  // Upper is tried first, and the gap is found there. A lower-case table may therefore leave out
  // the gap and be one entry shorter.
  if (isIn(upper, cell)) return true;
  const int low = indexIn(lower, cell);
  if (low < 0) return false;
  // For 'g' in the DNA tables, low is 2 and the cell becomes 'G'. The change reaches the caller's
  // character, so a caller that must not alter its data passes a copy.
  cell = upper[low][0];
  return true;
}

// The letters a list shows at most; a longer list ends with how many it left out.
const std::size_t kListedLetters = 60;

std::string cappedList(const std::string& letters) {
  // Exactly 60 letters are shown whole; 61 letters give the first 60 and " ... (61 in all)".
  if (letters.size() <= kListedLetters) return letters;
  return letters.substr(0, kListedLetters) + " ... (" + std::to_string(letters.size()) + " in all)";
}

// Nucleotide data that uses the IUPAC ambiguity codes or "?" for unknown states:
// every cell a nucleotide, an ambiguity code, "?" or a gap, and the plain
// nucleotides at least half of the states given. Ambiguity codes are amino-acid
// letters too, so without this a DNA alignment holding N passes as protein.
// Returns "fdna" ("frna" when it has U and no T), or "" for anything else.
std::string ambiguousNucleotides(const std::vector<std::string>& data, int nbSp, int nbSite) {
  // Holds both T and U, so a mixture of the two does not rule out nucleotides; which name to
  // return is settled at the end.
  static const std::string plain = "ACGTUacgtu";
  static const std::string ambiguous = "RYKMSWBDHVNrykmswbdhvn?";
  long long plainCount = 0, ambiguousCount = 0;
  bool hasT = false, hasU = false;
  for (int i = 0; i < nbSp; i++) {
    for (int j = 0; j < nbSite; j++) {
      const char cell = data[i][j];
      if (plain.find(cell) != std::string::npos) {
        plainCount++;
        hasT = hasT || cell == 'T' || cell == 't';
        hasU = hasU || cell == 'U' || cell == 'u';
      } else if (ambiguous.find(cell) != std::string::npos) {
        ambiguousCount++;
      } else if (cell != '-') {
        // One cell outside both sets, such as E or L, is enough to give up on nucleotides.
        return "";
      }
    }
  }
  // Gaps count on neither side. Five plain letters against five codes pass, four against five do
  // not.
  if (ambiguousCount == 0 || plainCount < ambiguousCount) return "";
  // Data with both T and U, or with neither, is called "fdna".
  return hasU && !hasT ? "frna" : "fdna";
}

// A count read from a file: a whole decimal word between 1 and INT_MAX.
bool parsePositiveCount(const std::string& word, int& value) {
  // The length limit keeps std::stoll within range: ten digits fit a long long, and INT_MAX has
  // ten digits where int has 32 bits. "9999999999" therefore converts and is refused by the range
  // test below. A sign, a blank or a decimal point is refused as a non-digit, and value stays
  // untouched on failure.
  if (word.empty() || word.size() > 10) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  long long v = std::stoll(word);
  if (v < 1 || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// The name of a file without its last four characters (kept whole when shorter).
std::string withoutLastFour(const std::string& name) {
  // The cut goes by length and does not look for a dot: "align.phy" gives "align".
  if (name.size() < 4) return name;
  return name.substr(0, name.size() - 4);
}

// One line without its line end; a carriage return before the line feed (the line
// end of other systems) belongs to the line end.
bool readLine(std::istream& in, std::string& line) {
  // A last line without a line feed still counts as a line; false means nothing was left to read.
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The next line of a Nexus matrix that holds something: blank lines and
// bracketed comments (which may run over several lines) are skipped, and a line
// is handed back from its first word. False at the end of the file.
bool readMatrixLine(std::istream& in, std::string& line) {
  // Kept across lines, so a comment opened on one line hides the following ones until its "]". A
  // file that ends inside a comment returns false like any other end.
  bool inComment = false;
  while (readLine(in, line)) {
    size_t at = 0;
    while (true) {
      if (inComment) {
        const size_t close = line.find(']', at);
        if (close == std::string::npos) break;
        inComment = false;
        // Scanning resumes after the bracket, so data behind a comment on the same line is found:
        // "[x] t1 ACGT" is handed back as "t1 ACGT". The first "]" closes the comment; brackets do
        // not nest.
        at = close + 1;
      }
      at = line.find_first_not_of(" \t", at);
      if (at == std::string::npos) break;
      if (line[at] != '[') {
        // Only what precedes the first word is removed; a comment later in the line stays in the
        // text.
        line.erase(0, at);
        return true;
      }
      inComment = true;
      at++;
    }
  }
  return false;
}

// The name given twice, or "" when the names are distinct.
std::string repeatedName(const std::vector<std::string>& names, size_t& first, size_t& second) {
  std::unordered_map<std::string, size_t> seen;
  for (size_t k = 0; k < names.size(); k++) {
    // emplace leaves an existing entry alone and returns it, which gives the position of the
    // earlier name. For the names A, B, A, first is 0 and second is 2. Both outputs stay untouched
    // when the names are distinct.
    auto placed = seen.emplace(names[k], k);
    if (!placed.second) {
      first = placed.first->second;
      second = k;
      return names[k];
    }
  }
  return "";
}

bool writeWholeFile(const std::string& name, const std::string& content) {
  return files::WriteFileAtomically(name, content);
}

}  // namespace

Kestrin::Kestrin() : MAXSITE(100000), importNbSp(0), importNbSite(0), log_os(nullptr) {}

Kestrin::~Kestrin() = default;

// Does not return, and the readers rely on that: after a failed check they use the values without
// testing again. The detail is printed first and must bring its own newline. Each reader sets
// opt.filename before its first check, since the message names it.
void Kestrin::failRead(const std::string& kind, const std::string& detail) {
  std::cerr << detail << "failed to read " << kind << " file: " << opt.filename << "\n";
  std::cerr.flush();
  std::exit(1);
}

void Kestrin::log(const std::string& text) {
  // Needs both the option and a stream; until log_os is set, the text is dropped.
  if (opt.doVerbose && log_os != nullptr) *log_os << text;
}

// Makes each row full width and filled with gaps, so cells can be written by index in any order.
// Earlier contents are replaced.
void Kestrin::allocate(int nbSp, int nbSite) {
  importNbSp = nbSp;
  importNbSite = nbSite;
  importSpName.assign(nbSp, std::string());
  importdata.assign(nbSp, std::string(nbSite, '-'));
}

// Splits at each "-": "1-3-4" gives {1, 3, 4} and count 3. The result has at least one entry,
// because the text after the last dash, even when empty, is a field too. A field that is not a
// number becomes 0 through atoi.
std::vector<int> Kestrin::parseField(const std::string& text, int& count) {
  std::vector<int> fields;
  size_t start = 0;
  while (true) {
    size_t dash = text.find('-', start);
    std::string field = text.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
    fields.push_back(std::atoi(field.c_str()));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  count = static_cast<int>(fields.size());
  return fields;
}

std::string Kestrin::getAlphabet(const std::vector<std::string>& data, int nbSp, int nbSite) {
  // One pass collects the cells each alphabet would refuse. The strings serve both as counts for
  // the choice below and as the letters shown in the warnings.
  std::string illegalDNA, illegalRNA, illegalProtein;
  for (int i = 0; i < nbSp; i++) {
    for (int j = 0; j < nbSite; j++) {
      char cell = data[i][j];
      if (!isIn(nDNAletters, cell) && !isIn(ndnaletters, cell)) illegalDNA += cell;
      if (!isIn(nRNAletters, cell) && !isIn(nrnaletters, cell)) illegalRNA += cell;
      if (!isIn(nAminoAcids, cell) && !isIn(naminoacids, cell)) illegalProtein += cell;
    }
  }
  // Order decides where alphabets overlap. A matrix of A, C, G, T and gaps is also legal protein,
  // and one without T or U is also legal RNA; both are reported as "dna".
  if (illegalDNA.empty()) return "dna";
  if (illegalRNA.empty()) return "rna";
  // Asked before protein is accepted, because the ambiguity codes it looks for can also be
  // amino-acid letters. The "f" in front of a result marks a guess made despite letters outside
  // the plain alphabet.
  std::string pick = ambiguousNucleotides(data, nbSp, nbSite);
  if (pick.empty() && illegalProtein.empty()) return "protein";

  if (opt.doVerbose) {
    std::cerr << "WARNING in Kestrin::getAlphabet, there are non nucleotidic or non amino acid letters\n";
  }
  if (pick.empty()) {
    // The alphabet with the fewest illegal cells; ties go to DNA, then RNA.
    size_t minimum = static_cast<size_t>(nbSp) * static_cast<size_t>(nbSite);
    // Stays when each alphabet refuses every cell, since the tests below are strict and start from
    // the total number of cells. With 10 cells and 4, 4 and 2 refused for DNA, RNA and protein,
    // the pick goes to "fdna", is kept at the tie, and ends as "fprotein".
    pick = "error";
    if (illegalDNA.size() < minimum) {
      minimum = illegalDNA.size();
      pick = "fdna";
    }
    if (illegalRNA.size() < minimum) {
      minimum = illegalRNA.size();
      pick = "frna";
    }
    if (illegalProtein.size() < minimum) pick = "fprotein";
  }
  // A pick made by ambiguousNucleotides comes here as well, so its ambiguity codes are listed
  // among the illegal letters.
  if (opt.doVerbose) {
    if (pick == "fdna") std::cerr << "guess alphabet is DNA but found illegal letters:\n" << cappedList(illegalDNA) << "\n";
    if (pick == "frna") std::cerr << "guess alphabet is RNA but found illegal letters:\n" << cappedList(illegalRNA) << "\n";
    if (pick == "fprotein") {
      std::cerr << "guess alphabet is Amino Acid but found illegal letters:\n" << cappedList(illegalProtein) << "\n";
    }
  }
  return pick;
}

// Returns (taxon, site) pairs counted from 0, in row order. A guess other than "fprotein" is
// tested against the nucleotides, with T and U both legal.
std::vector<std::pair<int, int>> Kestrin::illegalCells(const std::string& guess) const {
  static const char* const nucleotides[6] = {"A", "C", "G", "T", "U", "-"};
  static const char* const lowerNucleotides[5] = {"a", "c", "g", "t", "u"};
  const bool protein = guess == "fprotein";
  std::vector<std::pair<int, int>> cells;
  for (int i = 0; i < importNbSp; i++) {
    for (int j = 0; j < importNbSite; j++) {
      // A copy, because acceptCell upper-cases what it accepts and this method must leave the
      // matrix as it is.
      char cell = importdata[i][j];
      const bool legal = protein ? acceptCell(cell, nAminoAcids, naminoacids)
                                 : acceptCell(cell, nucleotides, lowerNucleotides);
      if (!legal) cells.emplace_back(i, j);
    }
  }
  return cells;
}

// T and U are both kept whatever the guess was, so neither is turned into the other or into a gap.
// Ambiguity codes such as N are not in the table and become gaps.
void Kestrin::checkDNA_RNA_Character(std::vector<std::string>& data, int nbSp, int nbSite) {
  static const char* const legal[6] = {"A", "C", "G", "T", "U", "-"};
  static const char* const lower[5] = {"a", "c", "g", "t", "u"};
  log("*********************** checkDNA_RNA_Character ***********************\n");
  // The tables are static, so the lambda can use them without a capture.
  correctCharacters(data, nbSp, nbSite, [](char& cell) { return acceptCell(cell, legal, lower); });
}

// Letters outside the twenty amino acids, such as X, and "?" become gaps.
void Kestrin::checkPROTEIN_Character(std::vector<std::string>& data, int nbSp, int nbSite) {
  log("*********************** checkPROTEIN_Character ***********************\n");
  correctCharacters(data, nbSp, nbSite,
                    [](char& cell) { return acceptCell(cell, nAminoAcids, naminoacids); });
}

// Names in the log come from importSpName by row number, so data must have its rows in the order
// of the imported taxa.
void Kestrin::correctCharacters(std::vector<std::string>& data, int nbSp, int nbSite,
                                const std::function<bool(char&)>& accept) {
  int count = 0;
  for (int i = 0; i < nbSp; i++) {
    for (int j = 0; j < nbSite; j++) {
      char& cell = data[i][j];
      // An accepted cell may have been changed already: accept gets it by reference and turns
      // lower case into upper case.
      if (accept(cell)) continue;
      count++;
      log("illegal character " + std::string(1, cell) + "\t: " + importSpName[i] + "\tsite: " +
          std::to_string(j) + "\n");
      // Done after the log line, which has to show the original character.
      cell = '-';
    }
    log("\n");
  }
  if (count != 0) log("force correction of " + std::to_string(count) + " illegal characters to: -\n");
}

std::vector<int> Kestrin::getConstantSite(int percent) {
  std::vector<int> marks(importNbSite, 0);
  log("\n\n\n*********************** getConstantSite ***********************\n");
  int marked = 0;
  for (int j = 0; j < importNbSite; j++) {
    int gaps = 0;
    // Zero means that no letter has been seen yet in this column; the first one found becomes the
    // letter the rest are compared with.
    char letter = 0;
    bool constant = true;
    for (int i = 0; i < importNbSp; i++) {
      char cell = importdata[i][j];
      if (cell == '-') {
        gaps++;
      } else if (letter == 0) {
        letter = cell;
      } else if (cell != letter) {
        constant = false;
      }
    }
    double gapShare = 100.0 * gaps / importNbSp;
    // Gaps do not break constancy, they only count against the threshold. A column A, A, -, A has
    // a gap share of 25, so it is marked at percent 25 but not at 24. A column of gaps has no
    // letter and is not marked. Letters are compared as they stand, so 'a' and 'A' differ unless
    // the case was made uniform before.
    if (constant && letter != 0 && gapShare <= percent) {
      marks[j] = 1;
      marked++;
    }
    log(std::string(1, marks[j] ? letter : ' '));
    // Closes a row of 60 columns with its range, counted from 0: at j = 59 it prints "sites
    // 0..59".
    if ((j + 1) % 60 == 0) log("   sites " + std::to_string(j - 59) + ".." + std::to_string(j) + "\n");
  }
  log("\nremove " + std::to_string(marked) + " constant site with less than " + std::to_string(percent) +
      "% GAP\n");
  return marks;
}

std::vector<int> Kestrin::getGAPsite(int percent) {
  std::vector<int> marks(importNbSite, 0);
  log("\n\n\n*********************** getGAPsite ***********************\n");
  log("percentage of removed site fonction of the threshold percent of GAP per-site\n(100%, removed sites have only GAP)\n");
  int marked = 0;
  for (int j = 0; j < importNbSite; j++) {
    int gaps = 0;
    for (int i = 0; i < importNbSp; i++) {
      if (importdata[i][j] == '-') gaps++;
    }
    double gapShare = 100.0 * gaps / importNbSp;
    // The first test is needed at percent 100, which no share can exceed: a column of nothing but
    // gaps is removed there too. With two gaps in four taxa the share is 50, so the column is
    // marked at 49 and kept at 50.
    if (gaps == importNbSp || gapShare > percent) {
      marks[j] = 1;
      marked++;
    }
    log(marks[j] ? "-" : " ");
    if ((j + 1) % 60 == 0) log("   sites " + std::to_string(j - 59) + ".." + std::to_string(j) + "\n");
  }
  log("\nremove " + std::to_string(marked) + " site with more than " + std::to_string(percent) + "% GAP\n");
  return marks;
}

double Kestrin::markedShare(const std::vector<int>& marks) const {
  // An empty matrix has no share to compute; this avoids a division by zero.
  if (importNbSite == 0) return 0;
  int marked = 0;
  for (int m : marks) marked += (m == 1);
  return 100.0 * marked / importNbSite;
}

void Kestrin::removingConstantSitePlot() {
  std::ostringstream out;
  out << "\n\n\n*********************** removingConstantSitePlot ***********************\n";
  // Each of the 101 scans would otherwise log its full site map. The scans return fresh marks, so
  // importConstantSite is not touched.
  opt.doVerbose = false;
  for (int percent = 0; percent <= 100; percent++) {
    out << percent << "\t" << markedShare(getConstantSite(percent)) << "\n";
  }
  out << "\n";
  opt.doVerbose = true;
  // Written straight to the stream and not through log(), so the table does not depend on the
  // verbose option.
  if (log_os != nullptr) *log_os << out.str();
}

void Kestrin::removingGAPSitePlot() {
  std::ostringstream out;
  out << "\n\n\n*********************** removingGAPSitePlot ***********************\n";
  opt.doVerbose = false;
  for (int percent = 0; percent <= 100; percent++) {
    // Prints the share of sites kept, where the constant-site table prints the share removed: with
    // 3 of 10 sites marked, this row shows 70.
    out << percent << "\t" << 100 - markedShare(getGAPsite(percent)) << "\n";
  }
  out << "\n";
  opt.doVerbose = true;
  if (log_os != nullptr) *log_os << out.str();
}

int Kestrin::intersctionRemovedGAPremovedConstant() {
  int both = 0;
  // Counts over the shorter vector, so the result is 0 as long as either set of marks is empty.
  size_t n = std::min(importConstantSite.size(), importGAPsite.size());
  for (size_t j = 0; j < n; j++) both += (importConstantSite[j] == 1 && importGAPsite[j] == 1);
  return both;
}

// A given output name is used as it is. Otherwise "align.phy" with bounds 10 and 200 becomes
// "align_10-200.nex".
std::string Kestrin::outputName() {
  if (opt.hasOutput) return opt.outputname;
  std::string stem = withoutLastFour(opt.filename);
  if (opt.doBegin || opt.doEnd) {
    return stem + "_" + std::to_string(opt.siteBegin) + "-" + std::to_string(opt.siteEnd) + ".nex";
  }
  return stem + ".nex";
}

bool Kestrin::writeNexus(const std::string& datatype) {
  // The missing bound is filled in before outputName() runs, because a name with a range prints
  // both bounds even when the user gave one. These values stay in opt afterwards.
  if (!opt.doBegin) opt.siteBegin = 0;
  if (!opt.doEnd) opt.siteEnd = importNbSite;
  std::string name = outputName();
  // Site bounds from the user are kept inside the matrix.
  int begin = std::max(0, std::min(opt.siteBegin, importNbSite));
  // The range is half open and starts at 0. With 100 sites, bounds 90 and 250 select sites 90 to
  // 99; bounds 20 and 10 give end = begin and so no site. The file name, built earlier, shows the
  // bounds before this clamping.
  int end = std::max(begin, std::min(opt.siteEnd, importNbSite));
  // Marks that were not computed form an empty vector, and a site beyond the end counts as
  // unmarked.
  auto marked = [](const std::vector<int>& marks, int j) { return j < static_cast<int>(marks.size()) && marks[j] == 1; };
  std::vector<int> kept;
  for (int j = begin; j < end; j++) {
    if (opt.removeConst && marked(importConstantSite, j)) continue;
    if (opt.removeGAP && marked(importGAPsite, j)) continue;
    kept.push_back(j);
  }
  std::string text;
  // When no site survives the bounds and filters, the text stays empty and the file is written
  // without content.
  if (!kept.empty()) {
    // The site count comes from kept, not from importNbSite, so it agrees with the rows below.
    // readNexus depends on this layout: "Begin data;" alone on its line, then the dimensions, the
    // format and the Matrix line.
    text = "#NEXUS\n\n[]\nBegin data;\n    dimensions ntax=" + std::to_string(importNbSp) +
           " nchar=" + std::to_string(kept.size()) + ";\n    format datatype=" + datatype +
           " gap=-;\n    Matrix\n";
    for (int i = 0; i < importNbSp; i++) {
      text += importSpName[i] + "  ";
      for (int j : kept) text += importdata[i][j];
      text += "\n";
    }
    text += ";\nend;\n";
  }
  return writeWholeFile(name, text);
}

bool Kestrin::writePhylip() {
  int count = 0;
  std::vector<int> taxa = parseField("0-1-2-3-4", count);
  for (int t : taxa) std::cout << t << " ";
  std::cout << "!" << count << "!\n";
  std::string text;
  // For 120 sites the blocks start at 0, 50 and 100, and the last one holds 20 sites. Names stand
  // only in the first block.
  for (int start = 0; start < importNbSite; start += kPhylipBlock) {
    int stop = std::min(start + kPhylipBlock, importNbSite);
    for (int t : taxa) {
      if (t < 0 || t >= importNbSp) continue;  // fewer taxa than the fixed selection
      if (start == 0) text += importSpName[t] + " ";
      text += importdata[t].substr(start, stop - start) + "\n";
    }
    text += "\n";
  }
  return writeWholeFile(outputName(), text);
}

void Kestrin::readNexus(const std::string& file) {
  opt.filename = file;
  // Opened in binary so the bytes arrive unchanged on each platform; readLine removes the carriage
  // returns itself.
  std::ifstream in(file, std::ios::binary);
  std::string line;
  // A file that cannot be opened fails on its first line like any other non-Nexus file.
  if (!in || !readLine(in, line) || line != "#NEXUS") failRead("Nexus", "Nexus file should begin by #NEXUS\n");

  bool found = false;
  while (readLine(in, line)) {
    // The whole line must match, including case and spacing; what comes before it is skipped.
    if (line == "Begin data;") {
      found = true;
      break;
    }
  }
  if (!found) failRead("Nexus", "reach EOF while waiting for \"Begin data;\"");

  std::string dims;
  if (!readLine(in, dims)) failRead("Nexus", "no dimensions line after \"Begin data;\"\n");
  // Blanks are put around "=" and before ";" so that the stream can split the line into words:
  // "ntax=5 nchar=80;" becomes "ntax = 5 nchar = 80 ;".
  size_t eq1 = dims.find('=');
  if (eq1 != std::string::npos) dims.replace(eq1, 1, " = ");
  // The first "=" now sits at eq1 + 1, so the search has to start at eq1 + 2 or it would find the
  // same sign again.
  size_t eq2 = eq1 == std::string::npos ? std::string::npos : dims.find('=', eq1 + 2);
  if (eq2 != std::string::npos) dims.replace(eq2, 1, " = ");
  size_t semi = dims.find(';');
  if (semi != std::string::npos) dims.replace(semi, 1, " ;");
  if (eq1 == std::string::npos || eq2 == std::string::npos || semi == std::string::npos) {
    failRead("Nexus", "dimensions line should read: dimensions ntax=<taxa> nchar=<sites>;\n");
  }
  std::istringstream words(dims);
  std::string skip, ntaxWord, ncharWord;
  // Skips "dimensions", "ntax" and "=", takes the count, then skips "nchar" and "=" and takes the
  // second. The skipped words are not checked, so the position alone decides which count is which.
  words >> skip >> skip >> skip >> ntaxWord >> skip >> skip >> ncharWord;
  int ntax = 0, nchar = 0;
  if (!parsePositiveCount(ntaxWord, ntax)) {
    failRead("Nexus", "dimensions line: the taxon count \"" + ntaxWord + "\" is not a positive whole number\n");
  }
  if (!parsePositiveCount(ncharWord, nchar)) {
    failRead("Nexus", "dimensions line: the site count \"" + ncharWord + "\" is not a positive whole number\n");
  }
  importNbSp = ntax;
  importNbSite = nchar;

  // The result can be ignored: if the file ends here, the read of the Matrix line fails next. The
  // declared datatype is not used.
  readLine(in, line);  // the format line, whatever it holds
  std::string first;
  if (!readLine(in, line) || !(std::istringstream(line) >> first) || first != "Matrix") {
    failRead("Nexus", "expected to read \"Matrix\"\n");
  }
  // Rows are added as they are read, so a count larger than the file costs nothing.
  importSpName.clear();
  importdata.clear();
  for (int i = 0; i < ntax; i++) {
    std::string name, sequence, more;
    const std::string row = "taxon line " + std::to_string(i + 1) + " of " + std::to_string(ntax);
    if (!readMatrixLine(in, line)) failRead("Nexus", "the matrix ends before " + row + "\n");
    if (line.find('\0') != std::string::npos) failRead("Nexus", row + " holds a NUL byte\n");
    std::istringstream rowWords(line);
    // A third word means that the sequence is split by blanks, which is refused below.
    rowWords >> name >> sequence >> more;
    // The last row may close the matrix with a ";" of its own.
    const bool last = i == ntax - 1;
    // With nchar=4, a last row "t5 ACGT;" loses its semicolon here, and "t5 ACGT ;" is handled by
    // the next line. On earlier rows a semicolon counts as a character and fails the length check.
    if (last && more.empty() && !sequence.empty() && sequence.back() == ';') sequence.pop_back();
    if (last && more == ";") more.clear();
    // Guarantees that each row has importNbSite cells, which the loops over importdata take for
    // granted.
    if (sequence.size() != static_cast<size_t>(nchar) || !more.empty()) {
      failRead("Nexus", row + " ('" + name + "') should hold a name and a sequence of " + std::to_string(nchar) +
                            " characters\n");
    }
    importSpName.push_back(name);
    importdata.push_back(sequence);
  }
  // Only the end of the matrix may follow the last taxon: a line beginning with ";" or
  // "end;", or the end of the file.
  if (readMatrixLine(in, line)) {
    std::string word;
    std::istringstream(line) >> word;
    std::string lower;
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold. "END;" is accepted this way.
    for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word[0] != ';' && lower != "end;") {
      failRead("Nexus", "the matrix holds more taxa than ntax=" + std::to_string(ntax) + ": taxon line " +
                            std::to_string(ntax + 1) + " ('" + word + "') follows\n");
    }
  }
  size_t firstIndex = 0, secondIndex = 0;
  const std::string twice = repeatedName(importSpName, firstIndex, secondIndex);
  if (!twice.empty()) {
    failRead("Nexus", "taxon lines " + std::to_string(firstIndex + 1) + " and " + std::to_string(secondIndex + 1) +
                          " have the same name '" + twice + "'\n");
  }
}

// Works in two passes because the matrix is allocated at full size: the number of taxa and the
// length of the first sequence must be known before a cell can be placed.
void Kestrin::readFasta(const std::string& file) {
  opt.filename = file;
  std::ifstream in(file, std::ios::binary);
  if (!in) failRead("Fasta", "");
  std::vector<std::string> lines;
  std::string line;
  while (readLine(in, line)) {
    if (line.find('\0') != std::string::npos) {
      failRead("Fasta", "line " + std::to_string(lines.size() + 1) + " holds a NUL byte\n");
    }
    if (!line.empty()) lines.push_back(line);
  }
  // First pass: taxa, block width, and the first record's length.
  int taxa = 0, width = 0;
  // Wider than int, so the sum can pass INT_MAX and be refused before it is narrowed for
  // allocate().
  long long sites = 0;
  for (const std::string& l : lines) {
    if (l[0] == '>') {
      taxa++;
    } else {
      if (taxa == 0) failRead("Fasta", "sequence line before the first \">\" header\n");
      // The first sequence line sets the line width for the whole file, while the record length is
      // summed over the first record only.
      if (width == 0) width = static_cast<int>(l.size());
      if (taxa == 1) sites += static_cast<long long>(l.size());
    }
  }
  if (taxa == 0) failRead("Fasta", "no \">\" header line\n");
  if (sites > INT_MAX) failRead("Fasta", "the first sequence is too long\n");
  allocate(taxa, static_cast<int>(sites));
  // Second pass: names and cells. Every sequence must be as long as the first, in
  // lines as wide as the first line: a ragged alignment is refused, not padded.
  int taxon = -1, lineInRecord = 0;
  std::vector<long long> length(taxa, 0);
  for (const std::string& l : lines) {
    if (l[0] == '>') {
      taxon++;
      lineInRecord = 0;
      std::istringstream fields(l.substr(1));
      std::vector<std::string> words;
      for (std::string w; fields >> w;) words.push_back(w);
      std::string name;
      if (opt.doParseSpName) {
        // Fields count from 1 and are joined in the order asked for: fields 3 and 1 of ">sp x y"
        // give "y_sp". A number beyond the header's words is skipped.
        for (int f : opt.spField) {
          if (f < 1 || f > static_cast<int>(words.size())) continue;
          if (!name.empty()) name += "_";
          name += words[f - 1];
        }
      } else {
        name = l.substr(1);
        // A name must be a single word in the Nexus output, where readNexus splits name and
        // sequence at blanks.
        for (char& c : name) {
          if (c == ' ') c = '_';
        }
      }
      importSpName[taxon] = name;
      continue;
    }
    // Where this line should start if the earlier ones were full width. With width 60 and 150
    // sites, lines of 60, 60 and 30 start at 0, 60 and 120. After a short line of 50 the next
    // start is 60 but the length is 50, so the record is refused.
    long long from = static_cast<long long>(lineInRecord) * width;
    if (from != length[taxon] || from + static_cast<long long>(l.size()) > sites) {
      failRead("Fasta", "sequence " + std::to_string(taxon + 1) + " ('" + importSpName[taxon] +
                            "') does not fit the first sequence's " + std::to_string(sites) +
                            " sites in lines of " + std::to_string(width) + "\n");
    }
    // The check above keeps from + k below sites, so this cannot write past the row.
    for (size_t k = 0; k < l.size(); k++) importdata[taxon][from + k] = l[k];
    length[taxon] += static_cast<long long>(l.size());
    lineInRecord++;
  }
  for (int t = 0; t < taxa; t++) {
    // The zero test is needed when the first record has no sequence: sites is then 0, and empty
    // records would pass the comparison alone.
    if (length[t] == 0 || length[t] != sites) {
      failRead("Fasta", "sequence " + std::to_string(t + 1) + " ('" + importSpName[t] + "') holds " +
                            std::to_string(length[t]) + " sites, the first sequence " + std::to_string(sites) + "\n");
    }
  }
  size_t firstIndex = 0, secondIndex = 0;
  const std::string twice = repeatedName(importSpName, firstIndex, secondIndex);
  if (!twice.empty()) {
    failRead("Fasta", "sequences " + std::to_string(firstIndex + 1) + " and " + std::to_string(secondIndex + 1) +
                          " have the same name '" + twice + "'\n");
  }
}

// Reads by words, so line breaks and carriage returns carry no meaning: first the two counts, then
// a name and a first block for each taxon, then the further blocks without names in the same taxon
// order.
void Kestrin::readPhylip(const std::string& file) {
  opt.filename = file;
  std::ifstream in(file);
  if (!in) failRead("phylip", "");
  std::string taxaWord, sitesWord;
  int taxa = 0, sites = 0;
  if (!(in >> taxaWord >> sitesWord) || !parsePositiveCount(taxaWord, taxa) || !parsePositiveCount(sitesWord, sites)) {
    failRead("phylip", "the first two words should be the taxon and site counts\n");
  }
  // Each taxon gives one word per block of sites, each word at least one character
  // and a blank: counts that need more words than the file holds are refused before
  // any row of `sites` cells is made.
  std::error_code sizeError;
  // This overload reports failure through sizeError instead of throwing; when the size is unknown,
  // the test below is skipped.
  const auto fileSize = std::filesystem::file_size(file, sizeError);
  // Rounds the number of blocks up: 120 sites give 169 / 50 = 3 blocks, so 5 taxa need 15 words.
  // The arithmetic is done in long long because the product can exceed an int.
  const long long words = (static_cast<long long>(sites) + kPhylipBlock - 1) / kPhylipBlock * taxa;
  if (!sizeError && words > static_cast<long long>(fileSize)) {
    failRead("phylip", "the counts " + std::to_string(taxa) + " taxa and " + std::to_string(sites) +
                           " sites need more words than the file holds\n");
  }
  importNbSp = taxa;
  importNbSite = sites;
  importSpName.clear();
  importdata.clear();
  // Each word holds the next block of 50 sites (the rest in the last block) exactly.
  auto place = [&](int taxon, long long from, const std::string& word) {
    // For 120 sites the block at 100 is 20 wide. A word of another length is refused, which also
    // keeps the copy below inside the row.
    const long long width = std::min<long long>(kPhylipBlock, sites - from);
    if (word.find('\0') != std::string::npos) {
      failRead("phylip", "taxon " + std::to_string(taxon + 1) + " holds a NUL byte\n");
    }
    if (static_cast<long long>(word.size()) != width) {
      failRead("phylip", "taxon " + std::to_string(taxon + 1) + " ('" + importSpName[taxon] + "') holds " +
                             std::to_string(word.size()) + " sites from site " + std::to_string(from) + ", not " +
                             std::to_string(width) + "\n");
    }
    for (size_t k = 0; k < word.size(); k++) importdata[taxon][from + k] = word[k];
  };
  for (int i = 0; i < taxa; i++) {
    std::string name, sequence;
    if (!(in >> name >> sequence)) failRead("phylip", "taxon " + std::to_string(i + 1) + " is missing\n");
    // The name has to be stored before place() is called, because its error message looks it up by
    // taxon number.
    importSpName.push_back(name);
    importdata.push_back(std::string(sites, '-'));
    place(i, 0, sequence);
  }
  // A long long counter, since adding the block width near INT_MAX sites would overflow an int.
  for (long long from = kPhylipBlock; from < sites; from += kPhylipBlock) {
    for (int i = 0; i < taxa; i++) {
      std::string word;
      if (!(in >> word)) failRead("phylip", "block at site " + std::to_string(from) + " is incomplete\n");
      place(i, from, word);
    }
  }
  std::string extra;
  // A leftover word means that the counts in the header do not describe the file, so the matrix is
  // refused and not cut short.
  if (in >> extra) failRead("phylip", "the file holds more than the announced taxa and sites: '" + extra + "' follows\n");
  size_t firstIndex = 0, secondIndex = 0;
  const std::string twice = repeatedName(importSpName, firstIndex, secondIndex);
  if (!twice.empty()) {
    failRead("phylip", "taxa " + std::to_string(firstIndex + 1) + " and " + std::to_string(secondIndex + 1) +
                           " have the same name '" + twice + "'\n");
  }
}
