#ifndef MOVES_BP_RANDOM_NEXUS_H
#define MOVES_BP_RANDOM_NEXUS_H

// A random DNA or protein alignment as Nexus text, from a small linear
// congruential generator (the same text for the same seed on every machine).
// With `spread` > 0, each column draws among `spread` neighbouring letters
// only, as real columns hold few states, so that sampled histories stay short.

#include <string>

namespace bpfixture {

inline std::string RandomNexus(bool protein, int taxa, int sites, unsigned seed, int spread = 0) {
  const std::string letters = protein ? "ACDEFGHIKLMNPQRSTVWY" : "ACGT";
  unsigned x = seed;
  std::string text = "#NEXUS\n\nBegin data;\n    dimensions ntax=" + std::to_string(taxa) + " nchar=" +
                     std::to_string(sites) + ";\n    format datatype=" + (protein ? "protein" : "dna") +
                     " gap= - ;\n    Matrix\n";
  for (int t = 0; t < taxa; t++) {
    text += "T" + std::to_string(t) + "\t";
    for (int s = 0; s < sites; s++) {
      x = x * 1103515245u + 12345u;
      const unsigned draw = (x >> 16) & 0x7fff;
      text += letters[spread > 0 ? (draw % spread + s) % letters.size() : draw % letters.size()];
    }
    text += "\n";
  }
  return text + ";\nend;\n\n";
}

}  // namespace bpfixture

#endif
