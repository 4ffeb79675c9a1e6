#ifndef DRAWING_HAND_WRITTEN_CHAIN_H
#define DRAWING_HAND_WRITTEN_CHAIN_H

// A chain written as the suite writes one, without a runner: the launcher's
// init file on a shipped example alignment, then one state record per sample,
// each the first state of a chain created with its own seed (a fresh random
// tree, lengths and breakpoints every time), then the parameter record. What
// each sample held is kept for the tests to compare with.

#include <string>
#include <vector>

class ScratchDir;

struct SampleTruth {
  // per node k (branch k above it): children (-1 at a leaf), length, breakpoints
  std::vector<int> left, right;
  std::vector<double> length;
  std::vector<int> nbBP;
  int root = -1;
  std::vector<std::string> names;  // taxon names by leaf index
};

struct ChainModel {
  const char* label;
  const char* model;    // "bp" or "catbp"
  const char* example;  // file under data/
};

// Writes "<chain>.param" and "<chain>.chain" with `samples` samples in dir (the
// alignment copied there as "data.nex"). Returns what each sample held.
std::vector<SampleTruth> WriteChain(const ScratchDir& dir, const std::string& chain,
                                    const ChainModel& model, int samples, int firstSeed);

// What a state holds, as above.
class Quorvane;
SampleTruth TruthOf(const Quorvane& q);

// What every sample of a chain's sample file holds, read with the record reader.
std::vector<SampleTruth> ReadSamples(const std::string& dir, const std::string& chain);

// The clades of every tree of a Newick file as Biopython reads them (through
// tests/drawing/phylo_clades.py), or an empty list and a test failure when
// Python with Biopython is not there.
std::vector<std::vector<std::pair<std::string, double>>> BiopythonClades(const std::string& dir,
                                                                        const std::string& file);

// Leaf-name sets of the clades below every non-root node, each with the length
// of the branch above it: "name,name,...": length (names sorted).
std::vector<std::pair<std::string, double>> CladesOf(const SampleTruth& t);

// The clades of a Newick tree read by the suite's own reader, as CladesOf.
std::vector<std::pair<std::string, double>> SuiteClades(const std::string& newick);

// Same clades, lengths within six significant digits.
void ExpectSameClades(const std::vector<std::pair<std::string, double>>& got,
                      const std::vector<std::pair<std::string, double>>& want, const std::string& who);

#endif
