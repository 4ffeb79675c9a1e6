// The tree writer run end to end on chains written by hand (see
// HandWrittenChain.h): the tree list read back by the suite's own Newick reader,
// by Biopython and by a reader written here, the breakpoint-count tree, the
// options, and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HandWrittenChain.h"
#include "Scratch.h"
#include "TextLines.h"
#include "TexTools.h"
#include "Tree.h"

namespace {

// The parameterised test runs once for each entry; the option and refusal tests use the first
// alone.
const ChainModel kModels[] = {{"bp_dna", "bp", "example-dna.nex"},
                              {"catbp_protein", "catbp", "example-protein.nex"}};

// A Newick tree as written here: "(A,B)label:length", labels and lengths optional.
struct Parsed {
  std::string label;
  double length = -1;  // -1 when absent
  std::vector<Parsed> children;
};

// Recursive descent over one string. The position is never reset, so a parser object serves for
// one call of Tree. Inner nodes must have exactly two children: a third one shows up as a failed
// Expect(')').
class NewickParser {
 public:
  explicit NewickParser(const std::string& text) : s_(text) {}
  Parsed Tree() {
    Parsed p = Node();
    Expect(';');
    EXPECT_EQ(at_, s_.size()) << "text after the tree: " << s_;
    return p;
  }

 private:
  // For "(A:1,B:2)x:3;" this reads "(", calls itself for A with length 1 and for B with length 2,
  // passes ")", then takes label x and length 3 for the inner node and leaves ";" to Tree.
  Parsed Node() {
    Parsed p;
    if (Peek() == '(') {
      at_++;
      p.children.push_back(Node());
      Expect(',');
      p.children.push_back(Node());
      Expect(')');
    }
    // Leaves and inner nodes share this loop. A label runs up to the next punctuation mark, so one
    // that is absent stays empty.
    while (at_ < s_.size() && std::string("(),:;").find(s_[at_]) == std::string::npos)
      p.label += s_[at_++];
    if (Peek() == ':') {
      at_++;
      std::size_t used = 0;
      // stod reports how many characters it used, which carries the position past forms such as
      // 1e-05. It throws when no number follows the colon.
      p.length = std::stod(s_.substr(at_), &used);
      at_ += used;
    }
    return p;
  }
  // The zero character stands for the end of the text, so Expect fails there instead of reading
  // beyond it.
  char Peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  void Expect(char c) {
    // A mismatch is recorded without stopping the parse, and the position moves on regardless.
    EXPECT_EQ(Peek(), c) << "at " << at_ << " of " << s_;
    at_++;
  }
  std::string s_;
  std::size_t at_ = 0;
};

// Walks a parsed tree along the sample's own (left, right) order.
void CompareStructure(const Parsed& p, const SampleTruth& t, int k,
                      const std::function<void(const Parsed&, int)>& atNode) {
  // A negative left index marks a leaf. The assertion also guards the indexing of children below,
  // but it leaves only this call: callers further up carry on with the sibling.
  ASSERT_EQ(p.children.empty(), t.left[k] < 0) << "node " << k;
  atNode(p, k);
  if (t.left[k] >= 0) {
    CompareStructure(p.children[0], t, t.left[k], atNode);
    CompareStructure(p.children[1], t, t.right[k], atNode);
  }
}

class WendrelChain : public ::testing::TestWithParam<ChainModel> {};

// With 10 samples and a burn-in of 4, samples 4 to 9 are kept, so six trees are expected.
TEST_P(WendrelChain, TreeListAndBreakpointTreeAfterTheBurnIn) {
  ScratchDir chainDir, out;
  const int n = 10, burnin = 4;
  const std::vector<SampleTruth> truth = WriteChain(chainDir, "c", GetParam(), n, 40);
  const Outcome run = RunProgram(
      "wendrel", {"-f", "c", "-x", chainDir.Path(), "-b", std::to_string(burnin), "-t", "-n"}, out.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // the outputs go to the working directory, never beside the chain
  EXPECT_FALSE(chainDir.Exists("c.treelist"));
  EXPECT_FALSE(chainDir.Exists("c_NbBP.tre"));

  // The tree list: one line per kept sample, in order, read back three ways.
  const std::string list = out.Read("c.treelist");
  const std::vector<std::string> lines = Lines(list);
  ASSERT_EQ(static_cast<int>(lines.size()), n - burnin);
  // back() needs a non-empty string, which the line count just asserted ensures.
  ASSERT_EQ(list.back(), '\n');
  int topologies = 0;
  for (int j = 0; j < n - burnin; j++) {
    SCOPED_TRACE("sample " + std::to_string(burnin + j));
    // Line j belongs to sample burnin + j: the first line is checked against sample 4.
    const SampleTruth& t = truth[burnin + j];
    const Parsed parsed = NewickParser(lines[j]).Tree();
    EXPECT_EQ(parsed.length, -1) << "the root carries no length";
    CompareStructure(parsed, t, t.root, [&](const Parsed& p, int k) {
      if (t.left[k] < 0) { EXPECT_EQ(p.label, t.names[k]); }
      // Six significant digits allow a relative error of at most 5e-6: 1.000005 may be written as
      // 1.00000 or 1.00001. The tolerance therefore scales with the length.
      if (k != t.root) { EXPECT_NEAR(p.length, t.length[k], 5e-6 * t.length[k]); }
    });
    ExpectSameClades(SuiteClades(lines[j]), CladesOf(t), "suite reader");
    // Counts changes of clades between neighbouring kept samples. If there were none, a writer
    // that repeated a single topology could pass the structure checks above.
    if (j > 0 && CladesOf(t) != CladesOf(truth[burnin + j - 1])) topologies++;
  }
  EXPECT_GT(topologies, 0) << "the samples differ";

  const auto biopython = BiopythonClades(out.Path(), "c.treelist");
  ASSERT_EQ(static_cast<int>(biopython.size()), n - burnin);
  // Biopython reads the whole file at once, so this also checks that the trees are separated
  // properly and come in order.
  for (int j = 0; j < n - burnin; j++) ExpectSameClades(biopython[j], CladesOf(truth[burnin + j]), "Biopython");

  // The breakpoint tree: the last sample's tree, each branch labelled with its
  // mean breakpoint count over the kept samples, cut (not rounded) to 2 decimals.
  const std::vector<std::string> nbbp = Lines(out.Read("c_NbBP.tre"));
  ASSERT_EQ(nbbp.size(), 1u);
  const SampleTruth& last = truth.back();
  int cutNotRounded = 0;
  CompareStructure(NewickParser(nbbp[0]).Tree(), last, last.root, [&](const Parsed& p, int k) {
    if (k == last.root) {
      EXPECT_EQ(p.label, "");
      EXPECT_EQ(p.length, -1);
      return;
    }
    // Counts are added by node index, the same k in every kept sample, even where the topology
    // around that node differs.
    int sum = 0;
    for (int j = burnin; j < n; j++) sum += truth[j].nbBP[k];
    // Ten breakpoints over 6 samples give 166.67 hundredths, cut to 166, so 1.66 is expected where
    // rounding would give 1.67.
    const double mean = std::trunc(100.0 * sum / (n - burnin)) / 100.0;
    std::ostringstream text;
    // Default stream formatting drops trailing zeros, so the expected label for 1.5 is "1.5" and
    // for 2 is "2".
    text << mean;
    EXPECT_EQ(p.label, text.str()) << "node " << k << ", " << sum << " breakpoints";
    // Both sides are a whole number divided by 100, so they compare equal exactly when cutting and
    // rounding agree.
    if (std::round(100.0 * sum / (n - burnin)) / 100.0 != mean) cutNotRounded++;
    EXPECT_NEAR(p.length, last.length[k], 5e-6 * last.length[k]);
  });
  // Without such a node, a writer that rounded would pass the label checks too.
  EXPECT_GT(cutNotRounded, 0) << "some mean where cutting and rounding differ";
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Models, WendrelChain, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<ChainModel>& info) { return info.param.label; });

TEST(Wendrel, OptionsLongAndShortHelpAndNothingAsked) {
  ScratchDir chainDir, a, b, c;
  WriteChain(chainDir, "ch", kModels[0], 3, 7);
  const Outcome shortForm = RunProgram("wendrel", {"-f", "ch", "-x", chainDir.Path(), "-b", "1", "-t", "-n"}, a.Path());
  const Outcome longForm = RunProgram(
      "wendrel", {"--chain", "ch", "--path", chainDir.Path(), "--burnin", "1", "--trees", "--nbbp"}, b.Path());
  ASSERT_EQ(shortForm.status, 0) << shortForm.err;
  ASSERT_EQ(longForm.status, 0) << longForm.err;
  // Three samples less a burn-in of 1 leave two lines.
  EXPECT_EQ(Lines(a.Read("ch.treelist")).size(), 2u);
  EXPECT_EQ(a.Read("ch.treelist"), b.Read("ch.treelist"));
  EXPECT_EQ(a.Read("ch_NbBP.tre"), b.Read("ch_NbBP.tre"));

  // only -t: no breakpoint tree; neither: the chain is read and nothing written
  ASSERT_EQ(RunProgram("wendrel", {"-f", "ch", "-x", chainDir.Path(), "-t"}, c.Path()).status, 0);
  // Without -b nothing is dropped, so all three samples appear.
  EXPECT_EQ(Lines(c.Read("ch.treelist")).size(), 3u);
  EXPECT_FALSE(c.Exists("ch_NbBP.tre"));
  ScratchDir d;
  const Outcome nothing = RunProgram("wendrel", {"-f", "ch", "-x", chainDir.Path(), "extra", "words"}, d.Path());
  EXPECT_EQ(nothing.status, 0) << nothing.err;
  // Stray words do not fail the run. The heading goes to standard output and the words themselves
  // to standard error, so the two streams are checked apart.
  EXPECT_EQ(nothing.out, "non-option ARGV-elements: ");
  EXPECT_EQ(nothing.err, "!extra!\n!words!\n");
  EXPECT_FALSE(d.Exists("ch.treelist"));
  EXPECT_FALSE(d.Exists("ch_NbBP.tre"));

  for (const char* help : {"-h", "--help"}) {
    const Outcome h = RunProgram("wendrel", {help}, d.Path());
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, "au secour ;o)\n--help -h\n--chain -f\n--path -x\n--burnin -b\n--trees -t\n");
  }
}

TEST(Wendrel, RefusalsWriteNothing) {
  ScratchDir chainDir;
  WriteChain(chainDir, "ch", kModels[0], 3, 7);
  // Contents before any refused run, compared again at the end to show that the chain itself was
  // left alone.
  const std::string chainFiles = chainDir.Read("ch.chain") + chainDir.Read("ch.param");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A burn-in of 3 is the boundary, since 2 is the largest that leaves a sample out of 3. "2x"
  // catches a number reader that stops at the first character it cannot use, and "a/b" a name that
  // would reach into another directory.
  const Case cases[] = {
      {{"-f", "ch", "-b", "3", "-t", "-n"}, "ERROR: burn-in 3 is not below the 3 samples of chain ch\n"},
      {{"-f", "ch", "-b", "10", "-t"}, "ERROR: burn-in 10 is not below the 3 samples of chain ch\n"},
      {{"-f", "ch", "-b", "-1", "-n"}, "ERROR: invalid burn-in: -1 (a whole number, 0 or more, is expected)\n"},
      {{"-f", "ch", "-b", "2x", "-n"}, "ERROR: invalid burn-in: 2x (a whole number, 0 or more, is expected)\n"},
      {{"-f", "a/b", "-t"}, "ERROR: invalid chain name: a/b\n"},
      {{"--chain", "", "-t"}, "ERROR: invalid chain name: \n"},
  };
  for (const Case& c : cases) {
    ScratchDir out;
    std::vector<std::string> args = c.args;
    // Every case gets the valid chain directory, so the only thing wrong is the argument under
    // test.
    args.insert(args.end(), {"-x", chainDir.Path()});
    const Outcome run = RunProgram("wendrel", args, out.Path());
    EXPECT_EQ(run.status, 1) << c.message;
    // The whole of standard error is compared, so an additional warning would fail the case as
    // well.
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(out.Exists("ch.treelist")) << c.message;
    EXPECT_FALSE(out.Exists("ch_NbBP.tre")) << c.message;
  }
  // an option the parser refuses ends with the usage and status 1, nothing written
  ScratchDir other;
  const Outcome unknown = RunProgram("wendrel", {"-f", "ch", "-x", chainDir.Path(), "-t", "--bogus"}, other.Path());
  EXPECT_EQ(unknown.status, 1);
  // Only part of the text is matched because the usage is printed along with it.
  EXPECT_NE(unknown.err.find("unrecognized option '--bogus'"), std::string::npos) << unknown.err;
  EXPECT_FALSE(other.Exists("ch.treelist"));
  // a missing chain is reported by the record reader, with status 1
  ScratchDir out;
  const Outcome missing = RunProgram("wendrel", {"-f", "nochain", "-x", chainDir.Path(), "-t"}, out.Path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nochain"), std::string::npos) << missing.err;
  EXPECT_EQ(chainDir.Read("ch.chain") + chainDir.Read("ch.param"), chainFiles);
}

}  // namespace
