/*
 * Brings Nexus text, Fasta text and the run parameters' integer matrix into one form, so that
 * alignments from different sources can be compared row by row. The parsers keep the cells as
 * written and do not check them against the header's sizes. Fasta leaves the sizes at 0, and only
 * Nexus fills the datatype.
 */
#include "TextAlignments.h"

#include <sstream>

#include "MCParameters.h"

namespace {

// The number after "key=" in a header line, or 0.
int NumberAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key + "=");
  if (at == std::string::npos) return 0;
  // stoi stops at the first non-digit, so "nchar=5;" gives 5.
  return std::stoi(line.substr(at + key.size() + 1));
}

std::string WordAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key + "=");
  if (at == std::string::npos) return "";
  std::string word;
  // Reading stops at white space: "datatype=dna gap=-;" gives "dna", and "datatype=dna;" gives
  // "dna;", whose semicolon is then dropped.
  std::istringstream(line.substr(at + key.size() + 1)) >> word;
  while (!word.empty() && word.back() == ';') word.pop_back();
  return word;
}

}  // namespace

TextAlignment ParseNexusText(const std::string& text) {
  TextAlignment a;
  std::istringstream in(text);
  std::string line;
  bool inMatrix = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (!inMatrix) {
      if (first == "dimensions") {
        a.ntax = NumberAfter(line, "ntax");
        a.nchar = NumberAfter(line, "nchar");
      } else if (first == "format") {
        a.datatype = WordAfter(line, "datatype");
      } else if (first == "Matrix") {
        inMatrix = true;
      }
      continue;
    }
    if (first == ";") break;
    if (first.empty()) continue;
    std::string cells, more;
    while (words >> more) cells += more;
    a.names.push_back(first);
    a.rows.push_back(cells);
  }
  return a;
}

TextAlignment ParseFastaText(const std::string& text) {
  TextAlignment a;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '>') {
      a.names.push_back(line.substr(1));
      // The row is opened with the name, so names and rows keep equal lengths even when no
      // sequence follows.
      a.rows.emplace_back();
      continue;
    }
    if (a.rows.empty()) continue;
    for (char c : line) {
      if (c != ' ' && c != '\t') a.rows.back() += c;
    }
  }
  return a;
}

TextAlignment RowsOf(const MCParameters& p) {
  TextAlignment a;
  a.ntax = p.Ntaxa;
  a.nchar = p.Nsite;
  for (int i = 0; i < p.Ntaxa; i++) {
    a.names.push_back(p.SpeciesNames[i]);
    std::string row;
    for (int s = 0; s < p.Nsite; s++) {
      // Negative codes are missing cells; other codes index the alphabet directly.
      const int x = p.Data[i][s];
      row += x < 0 ? '-' : p.Alphabet[x];
    }
    a.rows.push_back(row);
  }
  return a;
}
