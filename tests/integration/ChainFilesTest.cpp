// A chain's life across the seams, on the shipped example alignments: the
// launcher checks the alignment and writes the init file; the run parameters
// read it and build the two states; the parameter record and the sample file
// are written as the chain does and read back as every analysis program does.
// Each read-back state must give the energies, and the bytes, of the state
// that was written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "ExampleTrees.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "Scratch.h"
#include "mystream.h"

namespace {

struct Variant {
  const char* label;
  const char* model;
  const char* example;   // file under data/
  const char* alphabet;  // the launcher's guess
  const char* tree;      // fixed topology, or null
  const char* profiles;  // fixed profiles, or null
  int expectedModes;     // catbp: modes of the first state
};

const Variant kVariants[] = {
    {"bp_dna", "bp", "example-dna.nex", "dna", nullptr, nullptr, 1},
    {"catbp_protein", "catbp", "example-protein.nex", "protein", nullptr, nullptr, 50},
    {"bp_protein_fixed_tree", "bp", "example-protein.nex", "protein", kProteinTree, nullptr, 1},
    {"catbp_dna_fixed_tree", "catbp", "example-dna.nex", "dna", kDnaTree, nullptr, 50},
    {"catbp_protein_C20", "catbp", "example-protein.nex", "protein", nullptr, "C20", 20},
    {"bp_rna", "bp", "example-rna.nex", "rna", nullptr, nullptr, 1},
};

// Little-endian values of a byte string, in order (the chain files' layout).
class ByteReader {
 public:
  ByteReader(const std::string& bytes, std::size_t at) : b_(bytes), at_(at) {}
  int Int() {
    int v = 0;
    Take(&v, 4);
    return v;
  }
  double Double() {
    double v = 0;
    Take(&v, 8);
    return v;
  }
  std::string Str() {
    const std::size_t end = b_.find('\0', at_);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated string at byte " << at_;
      return "";
    }
    std::string s = b_.substr(at_, end - at_);
    at_ = end + 1;
    return s;
  }

 private:
  void Take(void* v, std::size_t n) {
    if (at_ + n > b_.size()) {
      ADD_FAILURE() << "record ends at byte " << b_.size() << ", wanted " << at_ + n;
      return;
    }
    std::memcpy(v, b_.data() + at_, n);
    at_ += n;
  }
  const std::string& b_;
  std::size_t at_;
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// How closely a state read back must agree with the state that was written.
// States whose breakpoints carry their own rate matrices (model "bp") agree only
// to rounding: computing a matrix renormalises its breakpoint's composition in
// place, so every copy or re-read of such a state may move a composition by an
// ulp. All other forms must agree to the last bit.
struct Agreement {
  bool exact;
  int nodes, sites, states;
  bool siteEnergies;  // the record holds the per-site energies
};

Agreement AgreementOf(const MCParameters& p) {
  const Quorvane& s = *p.currentState;
  return {s.IsInitMatrixBP != Yes, s.Nnode, s.Nsite, s.Nstate, p.SavePartialLogLikelihoods == Yes};
}

void ExpectSameEnergies(const Energies& got, const Energies& want, const Agreement& a,
                        const std::string& what) {
  SCOPED_TRACE(what);
  if (a.exact) {
    EXPECT_TRUE(SameBits(got.prior, want.prior)) << got.prior << " vs " << want.prior;
    EXPECT_TRUE(SameBits(got.sampling, want.sampling)) << got.sampling << " vs " << want.sampling;
    EXPECT_TRUE(SameBits(got.posterior, want.posterior)) << got.posterior << " vs " << want.posterior;
    return;
  }
  EXPECT_NEAR(got.prior, want.prior, 1e-12 * std::fabs(want.prior));
  EXPECT_NEAR(got.sampling, want.sampling, 1e-12 * std::fabs(want.sampling));
  EXPECT_NEAR(got.posterior, want.posterior, 1e-12 * std::fabs(want.posterior));
}

std::size_t FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  return i;
}

// Two state records agree: byte for byte, or, where only rounding may differ, in
// every part that no renormalisation touches: versions and tempering power,
// site flag, alpha, modes, gamma, invariable proportion, the node table (tree
// and lengths), the site rates and the site modes.
void ExpectSameRecord(const std::string& got, const std::string& want, const Agreement& a,
                      const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(got.size(), want.size());
  if (a.exact) {
    EXPECT_TRUE(got == want) << "first difference at byte " << FirstDifference(got, want);
    return;
  }
  const std::size_t S = a.sites, K = a.states, R = K * (K - 1) / 2;
  const std::size_t siteBlock = a.siteEnergies ? 8 * S : 0;
  const std::size_t nmodeAt = 32 + 4 + siteBlock + 8;
  int modes = 0;
  std::memcpy(&modes, want.data() + nmodeAt, 4);
  const std::size_t M = static_cast<std::size_t>(modes);
  const std::size_t headEnd = nmodeAt + 4 + 8 + 8 + 20 * static_cast<std::size_t>(a.nodes);
  const std::size_t modesBlock = 4 * S + 4;  // site modes and the end marker
  const std::size_t afterRates = 8 * K + 8 * R + 8 * K + 8 + 8 * M * K + 8 * R + 8 * K + 8;
  const std::size_t ratesAt = want.size() - modesBlock - afterRates - 8 * S;
  auto same = [&](std::size_t from, std::size_t to, const char* part) {
    EXPECT_EQ(got.compare(from, to - from, want, from, to - from), 0) << part;
  };
  same(0, 16, "versions and tempering power");
  same(32, headEnd, "site flag, scalars and node table");
  same(ratesAt, ratesAt + 8 * S, "site rates");
  same(want.size() - modesBlock, want.size(), "site modes and end marker");
}

// Clades of a rooted tree, each as its sorted leaf names joined by ",", with
// the length of the branch above it (the root's clade has none).
using CladeLengths = std::map<std::string, double>;

// From Newick text with lengths, read here independently of the tree library.
CladeLengths CladesOfNewick(const std::string& text) {
  CladeLengths clades;
  std::size_t at = 0;
  std::function<std::vector<std::string>()> node = [&]() {
    std::vector<std::string> leaves;
    if (text[at] == '(') {
      do {
        at++;
        std::vector<std::string> below = node();
        leaves.insert(leaves.end(), below.begin(), below.end());
      } while (text[at] == ',');
      at++;  // ')'
    } else {
      const std::size_t end = text.find_first_of(":,);", at);
      leaves.push_back(text.substr(at, end - at));
      at = end;
    }
    std::sort(leaves.begin(), leaves.end());
    std::string key;
    for (const std::string& leaf : leaves) key += leaf + ",";
    double length = 0;
    if (text[at] == ':') {
      const std::size_t end = text.find_first_of(",);", at + 1);
      length = std::stod(text.substr(at + 1, end - at - 1));
      at = end;
    }
    clades[key] = length;
    return leaves;
  };
  node();
  return clades;
}

// From the node array of a state.
CladeLengths CladesOfState(const Quorvane& s, const MCParameters& p) {
  CladeLengths clades;
  std::function<std::vector<std::string>(const Node*)> walk = [&](const Node* n) {
    std::vector<std::string> leaves;
    if (n->isLeaf()) {
      leaves.push_back(p.SpeciesNames[n->label]);
    } else {
      for (const Node* child : {n->left, n->right}) {
        std::vector<std::string> below = walk(child);
        leaves.insert(leaves.end(), below.begin(), below.end());
      }
    }
    std::sort(leaves.begin(), leaves.end());
    std::string key;
    for (const std::string& leaf : leaves) key += leaf + ",";
    clades[key] = n->branchLength;
    return leaves;
  };
  walk(s.root);
  return clades;
}

// A variant of the launcher's init file: another seed's worth of initial state
// with another number of breakpoints (and of modes, unless modes is 0), for a
// later sample.
std::string WithInitialCounts(std::string init, int breakpoints, int modes) {
  init = std::regex_replace(init, std::regex("BPnumber +[0-9]+"), "BPnumber " + std::to_string(breakpoints));
  if (modes > 0) init = std::regex_replace(init, std::regex("Nmode +[0-9]+"), "Nmode " + std::to_string(modes));
  return init;
}

// Moves the state as a chain might between two samples: every branch length
// scaled, another gamma shape; then the run parameters' Update brings both
// states in line, as after a cycle.
void Perturb(MCParameters& param, double factor, double gamma) {
  Quorvane& s = *param.currentState;
  for (int j = 0; j < s.Nnode; j++) {
    if (&s.tree[j] != s.root) s.tree[j].branchLength *= factor;
  }
  s.gamma = gamma;
  param.Update();
}

// The launcher's part for a variant: the example alignment copied in as
// "data.nex", the starting tree file if any, and "init_c" written.
void Launch(const ScratchDir& dir, const Variant& v) {
  dir.CopyIn(ExampleFile(v.example), "data.nex");
  LaunchSettings settings;
  settings.chain = "c";
  settings.data = "data.nex";
  settings.model = v.model;
  settings.rateCategories = 4;
  settings.saveEvery = 3;
  settings.chainSize = 40;
  if (v.tree) {
    dir.Write("start.tre", std::string(v.tree) + "\n");
    settings.topology = "start.tre";
  }
  if (v.profiles) settings.profiles = v.profiles;
  ASSERT_EQ(WriteInitAsLauncher(dir.Path(), settings), v.alphabet);
  ASSERT_TRUE(dir.Exists("init_c"));
}

class IntegrationChainFiles : public ::testing::TestWithParam<Variant> {};

TEST_P(IntegrationChainFiles, LauncherInitToParameterRecordAndSamplesReplayed) {
  const Variant& v = GetParam();
  ScratchDir dir;
  const std::string chain = "c";
  ASSERT_NO_FATAL_FAILURE(Launch(dir, v));
  const std::string init = dir.Read("init_c");
  const std::string data = dir.Read("data.nex");

  // 1. The new chain, as the chain-creating program builds it.
  class Random seeder(101);
  std::unique_ptr<MCParameters> p = CreateChain(dir.Path(), chain, "init_c");
  ASSERT_EQ(p->StopAfter, 40);
  ASSERT_EQ(p->SaveEvery, 3);
  ASSERT_EQ(p->GammaNcat, 4);
  Quorvane& first = *p->currentState;
  EXPECT_EQ(first.Nmode, v.expectedModes);
  if (v.tree) {
    // The chain starts on the tree the user gave the launcher, lengths and all.
    EXPECT_EQ(CladesOfState(first, *p), CladesOfNewick(v.tree));
  } else {
    // A random start: a rooted binary tree over every taxon, each once.
    const CladeLengths clades = CladesOfState(first, *p);
    EXPECT_EQ(static_cast<int>(clades.size()), p->Nnode);
    std::vector<std::string> names = p->SpeciesNames;
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names) all += name + ",";
    EXPECT_EQ(clades.count(all), 1u);
  }
  const Energies created = EnergiesOf(first);
  EXPECT_TRUE(std::isfinite(created.prior));
  EXPECT_TRUE(std::isfinite(created.sampling));
  EXPECT_GT(created.sampling, 0);
  EXPECT_EQ(created.posterior, p->Beta * created.sampling + created.prior);
  const Agreement agreement = AgreementOf(*p);
  // Update leaves the two states equal.
  ExpectSameEnergies(EnergiesOf(*p->nextState), created, agreement, "nextState after Reset");
  // The energy is the state's own: computing it afresh gives the same value.
  first.Update();
  ExpectSameEnergies(EnergiesOf(first), created, agreement, "currentState computed again");

  // 2. The chain files of a new chain: first sample, then the parameter record.
  const std::string sampleFile = dir.File(chain + ".chain");
  const std::string paramFile = dir.File(chain + ".param");
  AppendSample(*p->currentState, sampleFile);
  p->HowManySaved = 1;
  WriteParameterRecord(*p, paramFile);
  const std::string paramBytes = dir.Read("c.param");
  const std::string stateBytes = StateRecordBytes(*p->currentState, dir.File("state.rec"));
  {
    // The record names the alignment as the init file gave it and the chain by its
    // directory and name; it ends with the embedded state record, the int 0 and the marker.
    ByteReader r(paramBytes, 0);
    EXPECT_EQ(r.Int(), 2);
    EXPECT_EQ(r.Int(), 3);
    EXPECT_EQ(r.Str(), "data.nex");
    EXPECT_EQ(r.Str(), dir.Path() + chain);
    ASSERT_GT(paramBytes.size(), stateBytes.size() + 5);
    const std::size_t tail = paramBytes.size() - 5;
    EXPECT_EQ(paramBytes.compare(tail - stateBytes.size(), stateBytes.size(), stateBytes), 0);
    EXPECT_EQ(paramBytes.substr(tail), std::string("\0\0\0\0\xff", 5));
  }

  // 3. Read back as every analysis program reads it; Update; the same energies,
  //    and the same bytes when written again.
  {
    std::unique_ptr<MCParameters> q = OpenChain(dir.Path(), chain);
    EXPECT_EQ(q->ChainName, dir.Path() + chain);
    EXPECT_EQ(q->HowManySaved, 1);
    EXPECT_EQ(q->MoveTypeNumber, p->MoveTypeNumber);
    EXPECT_EQ(q->Ntaxa, p->Ntaxa);
    EXPECT_EQ(q->Nsite, p->Nsite);
    ExpectSameEnergies(EnergiesOf(*q->currentState), created, agreement, "parameter record, currentState");
    ExpectSameEnergies(EnergiesOf(*q->nextState), created, agreement, "parameter record, nextState");
    WriteParameterRecord(*q, dir.File("again.param"));
    const std::string again = dir.Read("again.param");
    ASSERT_EQ(again.size(), paramBytes.size());
    const std::size_t settings = paramBytes.size() - 5 - stateBytes.size();
    EXPECT_EQ(again.compare(0, settings, paramBytes, 0, settings), 0)
        << "settings differ from byte " << FirstDifference(again, paramBytes);
    ExpectSameRecord(again.substr(settings, stateBytes.size()), stateBytes, agreement,
                     "state record in the parameter record written again");
    EXPECT_EQ(again.substr(again.size() - 5), paramBytes.substr(paramBytes.size() - 5));
  }

  // 4. Later samples, as the loop appends them: the first state moved, then states
  //    started from other seeds with other numbers of breakpoints and modes.
  std::vector<Energies> written = {created};
  std::vector<std::string> records = {stateBytes};
  std::vector<int> breakpoints = {first.nbBP};
  std::vector<int> modes = {first.Nmode};
  std::vector<std::unique_ptr<MCParameters>> writers;
  Perturb(*p, 1.3, 0.7);
  AppendSample(*p->nextState, sampleFile);
  written.push_back(EnergiesOf(*p->nextState));
  records.push_back(StateRecordBytes(*p->nextState, dir.File("state.rec")));
  breakpoints.push_back(p->nextState->nbBP);
  modes.push_back(p->nextState->Nmode);
  const int counts[][2] = {{3, 7}, {0, 1}, {17, 60}};
  for (int k = 0; k < 3; k++) {
    const std::string name = "init_c" + std::to_string(k);
    const bool freeModes = std::string(v.model) == "catbp" && !v.profiles;
    dir.Write(name, WithInitialCounts(init, counts[k][0], freeModes ? counts[k][1] : 0));
    class Random reseed(202 + k);
    writers.push_back(CreateChain(dir.Path(), chain, name));
    MCParameters& w = *writers.back();
    Perturb(w, 0.8 + 0.2 * k, 0.4 + k);
    AppendSample(*w.nextState, sampleFile);
    written.push_back(EnergiesOf(*w.nextState));
    records.push_back(StateRecordBytes(*w.nextState, dir.File("state.rec")));
    breakpoints.push_back(w.nextState->nbBP);
    modes.push_back(w.nextState->Nmode);
    EXPECT_EQ(breakpoints.back(), counts[k][0]);
    if (freeModes) {
      EXPECT_EQ(modes.back(), counts[k][1]);
    }
  }
  p->HowManySaved = static_cast<int>(written.size());
  WriteParameterRecord(*p, paramFile);

  // The sample file is each record followed by the marker, and nothing else.
  const std::string samples = dir.Read("c.chain");
  {
    std::string expected;
    for (const std::string& r : records) expected += r + '\xff';
    ASSERT_EQ(samples.size(), expected.size());
    EXPECT_TRUE(samples == expected);
    std::size_t at = 0;
    for (std::size_t i = 0; i < records.size(); i++) {
      ByteReader r(samples, at);
      EXPECT_EQ(r.Int(), 2) << i;
      EXPECT_EQ(r.Int(), 3) << i;
      EXPECT_EQ(r.Double(), 1.0) << i;  // Beta
      EXPECT_TRUE(SameBits(r.Double(), written[i].prior)) << i;
      EXPECT_TRUE(SameBits(r.Double(), written[i].sampling)) << i;
      at += records[i].size() + 1;
    }
  }

  // 5. Replayed into one extra state on the chain as an analysis program opens it:
  //    each record gives back its writer's energies as stored, the same energies
  //    computed afresh, and the same record.
  std::unique_ptr<MCParameters> reader = OpenChain(dir.Path(), chain);
  ASSERT_EQ(reader->HowManySaved, static_cast<int>(written.size()));
  Quorvane extra(reader.get());
  icstream is(dir.Path() + chain, "chain");
  for (int i = 0; i < reader->HowManySaved; i++) {
    SCOPED_TRACE("sample " + std::to_string(i));
    is >> extra;
    EXPECT_EQ(extra.nbBP, breakpoints[i]);
    EXPECT_EQ(extra.Nmode, modes[i]);
    const Energies stored = EnergiesOf(extra);
    EXPECT_TRUE(SameBits(stored.prior, written[i].prior));
    EXPECT_TRUE(SameBits(stored.sampling, written[i].sampling));
    extra.Update();
    ExpectSameEnergies(EnergiesOf(extra), written[i], agreement, "computed from the replayed state");
    ExpectSameRecord(StateRecordBytes(extra, dir.File("replayed.rec")), records[i], agreement,
                     "record written again");
  }
  // What is left is the marker of the last record.
  EXPECT_EQ(is.get(), 0xff);
  EXPECT_EQ(is.peek(), std::char_traits<char>::eof());

  // 6. The readers that call no Update (the record check and copy of the recovery
  //    program, the tree writer) see the same records, and a record copied anew
  //    from the state, as the recovery program copies it, is the record read.
  {
    std::unique_ptr<MCParameters> plain = OpenChain(dir.Path(), chain, false);
    Quorvane copy(plain.get());
    icstream in(dir.Path() + chain, "chain");
    for (int i = 0; i < plain->HowManySaved; i++) {
      SCOPED_TRACE("sample " + std::to_string(i) + " without Update");
      in >> copy;
      EXPECT_EQ(copy.nbBP, breakpoints[i]);
      EXPECT_TRUE(SameBits(copy.mLogPrior, written[i].prior));
      EXPECT_TRUE(SameBits(copy.mLogSampling, written[i].sampling));
      ExpectSameRecord(StateRecordBytes(copy, dir.File("copied.rec")), records[i], agreement, "record copied");
      AppendSample(copy, dir.File("copy.chain"));
    }
    EXPECT_EQ(dir.Read("copy.chain").size(), samples.size());
  }

  // Nothing of this touched the user's files.
  EXPECT_EQ(dir.Read("data.nex"), data);
  EXPECT_EQ(dir.Read("init_c"), init);
}

// The mapping steps of the schedule walk on a chain the launcher set up with
// "MappSamp": a history drawn on nextState and given to currentState, scored
// again from scratch, then dropped, with the energies of the states unchanged
// throughout.
TEST_P(IntegrationChainFiles, SampledMappingOnTheLaunchersChain) {
  const Variant& v = GetParam();
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Launch(dir, v));
  class Random seeder(303);
  std::unique_ptr<MCParameters> created = CreateChain(dir.Path(), "c", "init_c");
  ASSERT_EQ(created->doMappSamp, Yes);
  AppendSample(*created->currentState, dir.File("c.chain"));
  created->HowManySaved = 1;
  WriteParameterRecord(*created, dir.File("c.param"));
  std::unique_ptr<MCParameters> p = OpenChain(dir.Path(), "c");
  const Agreement agreement = AgreementOf(*p);
  const Energies before = EnergiesOf(*p->currentState);

  MCParameters::ScheduleOperations ops = p->StateScheduleOperations();
  ASSERT_FALSE(ops.holdsMapping());
  ops.drawMapping();
  ASSERT_TRUE(ops.holdsMapping());
  ASSERT_EQ(p->currentState->isInitFULLmapp, Yes);
  const double drawn = p->nextState->lastProbaMapping;
  EXPECT_TRUE(std::isfinite(drawn));
  EXPECT_EQ(p->currentState->lastProbaMapping, drawn);
  EXPECT_EQ(p->currentState->rate, p->nextState->rate);
  // Scored from scratch, the history has the density it was drawn with.
  EXPECT_NEAR(p->nextState->FULLmappProba(), drawn, 1e-9 * std::fabs(drawn));
  EXPECT_NEAR(p->currentState->FULLmappProba(), drawn, 1e-9 * std::fabs(drawn));
  ops.refreshEnergies();
  ExpectSameEnergies(EnergiesOf(*p->nextState), before, agreement, "energies refreshed with a history held");
  ExpectSameEnergies(EnergiesOf(*p->currentState), before, agreement, "energies copied to currentState");
  ops.deleteMappings();
  EXPECT_FALSE(ops.holdsMapping());
  EXPECT_EQ(p->currentState->isInitFULLmapp, No);
  // A second history can be drawn on the same states.
  ops.drawMapping();
  EXPECT_TRUE(ops.holdsMapping());
  ops.deleteMappings();
}

void PrintTo(const Variant& v, std::ostream* os) { *os << v.label; }

INSTANTIATE_TEST_SUITE_P(Models, IntegrationChainFiles, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.label; });

}  // namespace
