/*
 * Writes the alignment globals as Nexus, Fasta or Phylip text to a stream. Each writer first asks
 * writtenSites for the columns and writes nothing when there are none, then takes the rows from
 * writtenSequences and their text from writtenCells. The filter flags have to be computed before a
 * writer runs.
 */
#include "Writers.h"


#include "ConverterData.h"
#include "ConverterOptions.h"

std::vector<int> writtenSites() {
  const int begin = opt.doBegin ? opt.siteBegin : 0;
  const int end = opt.doEnd ? opt.siteEnd : importNbSite;
  const bool gapFilter = opt.removeGAP != 0;
  const bool constantFilter = opt.removeConst != 0;
  const bool removal = opt.doRM != 0;
  std::vector<int> sites;
  for (int site = begin; site < end; ++site) {
    // The option is tested first because the flag vector is filled only when its filter is on;
    // indexing it otherwise could read past its end.
    if (gapFilter && importGAPsite[site]) continue;
    if (constantFilter && importConstantSite[site]) continue;
    if (removal && importRMseq[site]) continue;
    sites.push_back(site);
  }
  return sites;
}

std::vector<int> writtenSequences() {
  std::vector<int> sequences;
  // Start 1 and step 3 on 8 sequences give 1, 4, 7. The step must be at least 1 or the loop would
  // not end. The counter is a long long because adding a large step to k could overflow an int.
  for (long long k = opt.spstart; k < importNbSp; k += opt.speach) sequences.push_back(static_cast<int>(k));
  return sequences;
}

namespace {

// The written cells of one sequence; an empty cell gives nothing. DNA-typed
// output writes nucleotides in upper case and RNA's U as T, so that the file is
// the valid DNA alignment its header says (and one the chain programs read).
std::string writtenCells(int sequence, const std::vector<int>& sites, bool asDna) {
  const std::string& row = importdata[sequence];
  std::string cells;
  cells.reserve(sites.size());
  for (int site : sites) {
    char cell = row[site];
    if (cell == emptyCell) continue;
    // Raising the case comes before the U test, so that u becomes U and then T.
    if (asDna && (cell == 'a' || cell == 'c' || cell == 'g' || cell == 't' || cell == 'u'))
      cell = static_cast<char>(cell - 'a' + 'A');
    if (asDna && cell == 'U') cell = 'T';
    cells += cell;
  }
  return cells;
}

}  // namespace

void writeNexus(std::ostream& out) {
  const std::vector<int> sites = writtenSites();
  if (!sites.empty()) {
    const std::vector<int> sequences = writtenSequences();
    // Only Nexus output with the dna alphabet has its cells normalised; Fasta and Phylip write
    // them as stored.
    const bool dna = opt.Alphabet == "dna";
    out << "#NEXUS\n\n[]\nBegin data;\n    dimensions ntax=" << sequences.size()
        << " nchar=" << sites.size() << ";\n    format datatype=" << opt.Alphabet
        << " gap=-;\n    Matrix\n";
    for (int k : sequences) out << importSpName[k] << " " << writtenCells(k, sites, dna) << "\n";
    out << ";\nend;\n";
  }
}

void writeFasta(std::ostream& out) {
  const std::vector<int> sites = writtenSites();
  if (!sites.empty()) {
    for (int k : writtenSequences()) {
      out << ">" << importSpName[k] << "\n";
      const std::string cells = writtenCells(k, sites, false);
      for (std::size_t start = 0; start < cells.size(); start += 60)
        out << cells.substr(start, 60) << "\n";  // 60 characters a line, the last the rest
    }
  }
}

void writePhylip(std::ostream& out) {
  const std::vector<int> sites = writtenSites();
  if (!sites.empty()) {
    const std::vector<int> sequences = writtenSequences();
    out << sequences.size() << " " << sites.size() << "\n";
    for (int k : sequences) out << importSpName[k] << " " << writtenCells(k, sites, false) << "\n";
  }
}
