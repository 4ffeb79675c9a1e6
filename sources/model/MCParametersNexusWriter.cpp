// Nexus writers of the alignment (no program calls them) and the re-reading
// of another alignment into the same object.

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "DurableFile.h"
#include "Fatal.h"
#include "MCParameters.h"

namespace {

// Both WriteDataToFile overloads end here: one row per taxon, with just the columns listed in
// sites, in that order. The indexes go straight into p.Data unchecked, so the callers must keep
// them below Nsite.
void WriteNexus(const MCParameters& p, const std::string& filename, const std::vector<int>& sites) {
  files::DurableFile file(filename, {p.DataFileSpec});
  std::ostream& os = file.Stream();
  std::size_t longest = 0;
  for (int i = 0; i < p.Ntaxa; i++) longest = std::max(longest, p.SpeciesNames[i].size());
  os << "#NEXUS\n\n";
  os << "Begin data;\n";
  os << "    dimensions ntax=" << p.Ntaxa << " nchar=" << sites.size() << ";\n";
  os << "    format datatype=protein gap=-;\n";
  os << "    Matrix\n\n";
  for (int i = 0; i < p.Ntaxa; i++) {
    // Pads every name to the longest plus five, so the sequences line up: with a longest name of
    // 10, a name of 4 gets 11 spaces.
    os << p.SpeciesNames[i] << std::string(longest + 5 - p.SpeciesNames[i].size(), ' ');
    for (int j : sites) {
      const int x = p.Data[i][j];
      os << (x == -1 ? '-' : p.Alphabet[x]);
    }
    os << '\n';
  }
  os << "   ;\nEnd;\n";
  if (!file.Commit()) Fatal("error : cannot write the alignment file " + filename + ": " + file.Problem() + "\n");
}

}  // namespace

// The mask needs Nsite entries; a nonzero entry keeps its column.
void MCParameters::WriteDataToFile(std::string filename, const int* mask) {
  std::vector<int> sites;
  for (int j = 0; j < Nsite; j++) {
    if (mask[j] != 0) sites.push_back(j);
  }
  WriteNexus(*this, filename, sites);
}

void MCParameters::WriteDataToFile(std::string filename, int N1, int N2) {
  // Both bounds are inclusive and must differ: with 100 sites, 0 to 99 is the widest range, and 5
  // to 5 is refused.
  if (N1 < 0 || N2 < 0 || N1 >= N2 || N1 >= Nsite || N2 >= Nsite) {
    Fatal("error in MCParameters::WriteDataToFile : bad boundaries (" + std::to_string(N1) + ";" +
          std::to_string(N2) + ")\n");
  }
  std::vector<int> sites;
  for (int j = N1; j <= N2; j++) sites.push_back(j);
  WriteNexus(*this, filename, sites);
}

void MCParameters::CVplugCheckData(std::string spec) {
  ClearAlignment();
  ReadDataFromFile(spec);
}
