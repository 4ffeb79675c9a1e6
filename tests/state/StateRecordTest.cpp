// The chain state record: its bytes read by an independent reader, records
// read back and replayed into one state, and refused or truncated records.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BreakpointInvariants.h"
#include "StateFixture.h"
#include "mystream.h"

namespace {

// Parent of each node, -1 for the root 5. Leaves 0 and 1 hang from node 6, leaves 3 and 4 from
// node 8, and node 7 joins leaf 2 with node 8; the root joins 6 and 7.
const std::vector<int> kUp = {6, 6, 7, 8, 8, -1, 5, 5, 7};
// Length of the branch above each node, in the same order. They add up to 2.4, which the layout
// test finds in the record, and the root's entry must be 0.
const std::vector<double> kLengths = {0.3, 0.1, 0.5, 0.2, 0.4, 0.0, 0.6, 0.05, 0.25};

// Writes the state's record alone into file.
void WriteRecord(Quorvane& q, const std::string& file) {
  ocstream os(file);
  os << q;
  os.close();
}

// Reads the primitive values of a record from its bytes, as laid out on disk.
struct Cursor {
  const std::string& bytes;
  size_t pos = 0;
  int Int() {
    int v;
    EXPECT_LE(pos + 4, bytes.size());
    std::memcpy(&v, bytes.data() + pos, 4);
    pos += 4;
    return v;
  }
  double Double() {
    double v;
    EXPECT_LE(pos + 8, bytes.size());
    // Copied bytewise because fields are packed without padding: the site energies start at offset
    // 36, which is no multiple of 8.
    std::memcpy(&v, bytes.data() + pos, 8);
    pos += 8;
    return v;
  }
};

// Builds states with recognisable field values, so that a field written or read in the wrong place
// shows up. The setting SavePartialLogLikelihoods makes the writer include the site energies,
// which the offsets in the later tests count on.
class StateRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    class Random seeder(3);
    param = LoadParameters("dna5.nex", [](MCParameters& p) { p.SavePartialLogLikelihoods = Yes; });
  }

  // A state with every recorded value set to something recognisable and
  // `breakpoints` breakpoints besides the root breakpoint.
  std::unique_ptr<Quorvane> MakeState(int breakpoints, int nmode = 2) {
    auto q = std::make_unique<Quorvane>(param.get());
    InstallTree(*q, kUp, kLengths);
    q->RefStationary = {0.1, 0.2, 0.3, 0.4};
    q->RefStatCenter = {0.25, 0.25, 0.25, 0.25};
    for (int i = 0; i < q->Nrr; i++) q->RefRR[i] = 1 + i, q->ModeRR[i] = 2 + i;
    q->ModeStatCenter = {0.4, 0.3, 0.2, 0.1};
    q->Nmode = nmode;
    // Profile m has the entries (k + 1 + m) / (10 + 4 m), which add up to 1: 0.1 to 0.4 for mode
    // 0, and 2/14, 3/14, 4/14 and 5/14 for mode 1.
    for (int m = 0; m < nmode; m++)
      for (int k = 0; k < 4; k++) q->Stationary[m][k] = (k + 1 + m) / (10.0 + 4 * m);
    for (int i = 0; i < q->Nsite; i++) {
      q->Mode[i] = i % nmode;
      q->rate[i] = 0.5 + i;
      q->mSiteLogSampling[i] = 0.25 * i;
    }
    q->alpha = 0.7;
    q->gamma = 1.5;
    q->pconst = 0.125;
    q->MeanLength = 0.9;
    q->RefStatAlpha = 3;
    q->ModeStatAlpha = 4;
    q->Beta = 0.5;
    q->mLogPrior = 12.5;
    q->mLogSampling = 0;
    for (int i = 0; i < q->Nsite; i++) q->mLogSampling += q->mSiteLogSampling[i];
    q->HPmeanNbBP = 2.5;
    q->betaModeBP = 0.3;
    q->InitBPstationaries = Random;
    q->nbBP = breakpoints;
    q->SetBP(breakpoints);
    return q;
  }

  std::unique_ptr<MCParameters> param;
  ScratchDir dir;
};

// Reads the record field by field without the program's own reader, so an error that writer and
// reader share is still found. The order of the calls is the layout, and the offsets in the later
// tests follow it.
TEST_F(StateRecordTest, BytesFollowTheRecordLayout) {
  auto q = MakeState(3);
  std::string file = dir.File("one.chain");
  WriteRecord(*q, file);
  std::string bytes = ReadAll(file);
  Cursor c{bytes};
  const int N = q->Nnode, S = q->Nsite, K = 4, R = 6;
  EXPECT_EQ(c.Int(), 2);
  EXPECT_EQ(c.Int(), 3);
  EXPECT_EQ(c.Double(), 0.5);
  EXPECT_EQ(c.Double(), 12.5);
  EXPECT_EQ(c.Double(), q->mLogSampling);
  EXPECT_EQ(c.Int(), 1);
  for (int i = 0; i < S; i++) EXPECT_EQ(c.Double(), 0.25 * i);
  EXPECT_EQ(c.Double(), 0.7);
  EXPECT_EQ(c.Int(), 2);
  EXPECT_EQ(c.Double(), 1.5);
  EXPECT_EQ(c.Double(), 0.125);
  for (int j = 0; j < N; j++) {
    EXPECT_EQ(c.Int(), kUp[j]) << j;
    int left = c.Int(), right = c.Int();
    std::vector<int> children;
    for (int k = 0; k < N; k++)
      if (kUp[k] == j) children.push_back(k);
    // InstallTree links children in increasing label order, so the smaller label is on the left; a
    // leaf has -1 on both sides.
    EXPECT_EQ(left, children.empty() ? -1 : children[0]);
    EXPECT_EQ(right, children.empty() ? -1 : children[1]);
    EXPECT_EQ(c.Double(), kLengths[j]);
  }
  EXPECT_EQ(c.Double(), 0.9);
  EXPECT_EQ(c.Int(), 0);  // IsInitPruningWithPartial
  EXPECT_EQ(c.Int(), 0);  // IsInitBPratioGC
  EXPECT_EQ(c.Int(), 1);  // InitBPratioGC Uniform
  EXPECT_EQ(c.Double(), 0.5);
  EXPECT_EQ(c.Int(), 0);  // IsInitMatrixBP
  EXPECT_EQ(c.Int(), 0);  // IsInitBPbeforeRoot
  EXPECT_EQ(c.Double(), 2.5);
  EXPECT_EQ(c.Double(), 0.3);
  EXPECT_EQ(c.Double(), 4.0);  // concentration = Nstate
  EXPECT_EQ(c.Int(), 0);       // InitBPstationaries Random
  for (int i = 0; i < K; i++) {
    EXPECT_EQ(c.Double(), 0.25);
    EXPECT_EQ(c.Double(), 0.25);
  }
  EXPECT_NEAR(c.Double(), 2.4, 1e-12);
  // breakpoint block
  EXPECT_EQ(c.Int(), 3);
  // One entry more than the count, because entry 0 is the root breakpoint.
  for (int k = 0; k <= 3; k++) {
    const BP* bp = q->allBP[k];
    EXPECT_EQ(c.Double(), bp->BPratioGC);
    EXPECT_EQ(c.Int(), bp->indexBranch);
    EXPECT_EQ(c.Int(), k);
    EXPECT_EQ(c.Int(), bp->rank);
    EXPECT_EQ(c.Double(), bp->abscisse);
    for (int s = 0; s < K; s++) EXPECT_EQ(c.Double(), bp->stationary[s]);
    for (int s = 0; s < K; s++) EXPECT_EQ(c.Double(), 0.0);
  }
  // branch entries
  for (int j = 0; j < N; j++) {
    const Branch& b = q->branchTree[j];
    EXPECT_EQ(c.Int(), j);
    EXPECT_EQ(c.Int(), kUp[j]);
    int count = c.Int();
    EXPECT_EQ(count, b.nbBP);
    // A branch lists two slots more than it has breakpoints; slot 0 is the breakpoint in force at
    // its top.
    for (int slot = 0; slot <= count + 1; slot++) EXPECT_EQ(c.Int(), b.branchBPs[slot]->indexBPall);
    // The parent stands twice, as the top node and as the up link of the branch. They agree here,
    // but a move can make them differ, as a later test shows.
    EXPECT_EQ(c.Int(), kUp[j]);
    c.Int();
    c.Int();
  }
  EXPECT_EQ(c.Int(), 5);  // root branch
  EXPECT_EQ(c.Int(), 5);  // root label
  for (int i = 0; i < S; i++) EXPECT_EQ(c.Double(), 0.5 + i);
  for (double v : {0.1, 0.2, 0.3, 0.4}) EXPECT_EQ(c.Double(), v);
  for (int i = 0; i < R; i++) EXPECT_EQ(c.Double(), 1.0 + i);
  for (int i = 0; i < K; i++) EXPECT_EQ(c.Double(), 0.25);
  EXPECT_EQ(c.Double(), 3.0);
  for (int m = 0; m < 2; m++)
    for (int k = 0; k < K; k++) EXPECT_EQ(c.Double(), (k + 1 + m) / (10.0 + 4 * m));
  for (int i = 0; i < R; i++) EXPECT_EQ(c.Double(), 2.0 + i);
  for (double v : {0.4, 0.3, 0.2, 0.1}) EXPECT_EQ(c.Double(), v);
  EXPECT_EQ(c.Double(), 4.0);
  for (int i = 0; i < S; i++) EXPECT_EQ(c.Int(), i % 2);
  EXPECT_EQ(c.Int(), 0);
  ASSERT_EQ(c.pos + 1, bytes.size());
  // The cast is needed because a plain char may be signed, and 0xFF would then compare as -1.
  EXPECT_EQ(static_cast<unsigned char>(bytes[c.pos]), 0xFF);
}

TEST_F(StateRecordTest, SeveralRecordsReplayIntoOneState) {
  std::string file = dir.File("many.chain");
  // The counts rise and fall, and so do the mode numbers 1, 2, 3, 1, 2 used below, so leftovers of
  // a larger record in the reused reader would show in a smaller one.
  const std::vector<int> counts = {3, 0, 5, 1, 4};
  std::vector<std::unique_ptr<Quorvane>> written;
  for (size_t r = 0; r < counts.size(); r++) {
    written.push_back(MakeState(counts[r], 1 + r % 3));
    ocstream os(file, r == 0 ? OVERWRITE : APPEND);
    os << *written.back();
    os.close();
  }
  // a reader whose own setting would not write the site energies still reads them
  param->SavePartialLogLikelihoods = No;
  Quorvane reader(param.get());
  icstream is(file);
  for (size_t r = 0; r < counts.size(); r++) {
    is >> reader;
    Quorvane& w = *written[r];
    ASSERT_EQ(reader.nbBP, counts[r]);
    EXPECT_EQ(CheckBreakpointInvariants(reader), "") << r;
    EXPECT_EQ(reader.checkBranchTreeClonality(&w), 1);
    EXPECT_EQ(reader.checkAllBPclonality(&w), 1);
    EXPECT_EQ(reader.Nmode, w.Nmode);
    EXPECT_EQ(reader.Mode, w.Mode);
    EXPECT_EQ(reader.rate, w.rate);
    EXPECT_EQ(reader.mSiteLogSampling, w.mSiteLogSampling);
    // The posterior is not a field of the record but is worked out from those read, as sampling
    // times Beta plus prior: 16.5 x 0.5 + 12.5 = 20.75.
    EXPECT_EQ(reader.mLogPosterior, w.mLogSampling * 0.5 + 12.5);
    EXPECT_EQ(reader.root->label, 5);
  }
}

TEST_F(StateRecordTest, CachesFollowTheRecordsCounts) {
  param->BPIModelSwitch = 1;
  std::string file = dir.File("caches.chain");
  {
    auto big = MakeState(4, 3);
    auto small = MakeState(1, 1);
    ocstream os(file);
    os << *big;
    os << *small;
  }
  Quorvane reader(param.get());
  icstream is(file);
  is >> reader;
  // The first index is the breakpoint and the second the mode, so this is the last row for 4
  // breakpoints and 3 modes.
  EXPECT_FALSE(reader.CATBPstationary[4][2].empty());
  is >> reader;
  // The second record has one breakpoint and one mode: its row is filled, and the rows beyond it
  // from the first record must be emptied.
  EXPECT_FALSE(reader.CATBPstationary[1][0].empty());
  EXPECT_TRUE(reader.CATBPstationary[2][0].empty());
  EXPECT_TRUE(reader.CATBPstationary[1][1].empty());
  // a product row is the breakpoint composition times the profile, normalised
  double x[4], total = 0;
  for (int s = 0; s < 4; s++) total += x[s] = reader.allBP[1]->stationary[s] * reader.Stationary[0][s];
  for (int s = 0; s < 4; s++) EXPECT_NEAR(reader.CATBPstationary[1][0][s], x[s] / total, 1e-15);
}

TEST_F(StateRecordTest, ACutRecordIsReportedAsTruncated) {
  auto q = MakeState(2);
  std::string file = dir.File("full.chain");
  WriteRecord(*q, file);
  std::string bytes = ReadAll(file);
  std::string cut = dir.File("cut.chain");
  // The cuts fall before the first byte, inside the second int, a third of the way in, and inside
  // the last site mode, as the final int and the end byte take 5 of the 6 bytes removed.
  for (size_t length : {size_t(0), size_t(6), bytes.size() / 3, bytes.size() - 6}) {
    WriteAll(cut, bytes.substr(0, length));
    Quorvane reader(param.get());
    reader.RecordFileName = "cut.chain";
    EXPECT_EXIT(
        {
          icstream is(cut);
          is >> reader;
        },
        ::testing::ExitedWithCode(1), "the state record in cut.chain is truncated")
        << length;
  }
}

// Writes `bytes` into `file` and expects a reader to refuse them with `message`
// on the file it names.
void ExpectRecordRefused(MCParameters& param, const std::string& file, const std::string& bytes,
                         const std::string& message) {
  WriteAll(file, bytes);
  Quorvane reader(&param);
  reader.RecordFileName = "bad.chain";
  EXPECT_EXIT(
      {
        icstream is(file);
        is >> reader;
      },
      ::testing::ExitedWithCode(1), Literal(message));
}

// Offsets of a few fields, from the layout.
size_t ModeOffset(const Quorvane& q, size_t size) { return size - 1 - 4 - 4 * q.Nsite; }

// Changes one int at a time in a good record and expects the refusal that belongs to it. The
// offsets follow the layout test: fields near the start are counted from the front, and ModeOffset
// counts back over the end byte, the closing int and the site modes.
TEST_F(StateRecordTest, OutOfRangeValuesAreRefused) {
  auto q = MakeState(2);
  std::string file = dir.File("good.chain");
  WriteRecord(*q, file);
  const std::string bytes = ReadAll(file);
  auto patched = [&](size_t offset, int value) {
    std::string copy = bytes;
    std::memcpy(&copy[offset], &value, 4);
    return copy;
  };
  // Up to the node tree come two version ints, three doubles, a flag, the site energies, alpha,
  // Nmode, gamma and pconst, which makes 160 bytes on twelve sites.
  const size_t nodes = 4 + 4 + 8 * 3 + 4 + 8 * q->Nsite + 8 + 4 + 8 + 8;
  // A node takes 20 bytes, three ints and a double, so nodes + 24 is the left link of node 1, a
  // leaf that suddenly gets a child. Mode 2 is out of range since two modes allow 0 and 1, and the
  // int before the end byte must be 0.
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {patched(ModeOffset(*q, bytes.size()) + 4 * 3, 2), "a site's mode 2 is out of range"},
      {patched(4 + 4 + 8 * 3 + 4 + 8 * q->Nsite + 8, 0), "the number of modes 0 is out of range"},
      {patched(nodes, 9), "a node's parent 9 is out of range"},
      {patched(nodes + 4 * 4 + 8, 3), "node tree"},
      {patched(4, 7), "bad.chain: error while reading Quorvane : cannot recognise program version\nread  2.7"},
      {patched(bytes.size() - 1 - 4, 5), "bad.chain: !!!error when reading Quorvane\n(the record ends with 5"},
  };
  // the branch entries follow the breakpoint block
  const size_t blockStart = nodes + q->Nnode * 20 + 8 + 12 + 8 + 8 + 8 * 3 + 4 + 4 * 16 + 8;
  // Skips the breakpoint count and three entries of 92 bytes, the root breakpoint and the two
  // placed ones.
  size_t branchOffset = blockStart + 4 + 3 * (8 + 4 + 4 + 4 + 8 + 4 * 16);
  // a branch without breakpoints whose parent's bottom is the root breakpoint
  for (int j = 0; j < q->Nnode; j++) {
    const Branch& b = q->branchTree[j];
    if (b.nbBP == 0 && b.upB && b.branchBPs[0] == q->allBP[0]) break;
    // Adds up the sizes of the entries passed over. A branch without breakpoints takes 8 ints:
    // three leading ones, two slots and three links.
    branchOffset += 4 * (3 + b.nbBP + 2 + 3);
  }
  std::string bad = dir.File("bad.chain");
  // After the three leading ints, offset 12 is slot 0. It named breakpoint 0, and 1 is an existing
  // breakpoint but not the one in force there. As the chosen branch has exactly two slots, its up
  // link follows at offset 20.
  WriteAll(bad, patched(branchOffset + 12, 1));
  {
    Quorvane reader(param.get());
    EXPECT_EXIT(
        {
          icstream is(bad);
          is >> reader;
        },
        ::testing::ExitedWithCode(1), "names the wrong breakpoint in force at its top");
  }
  WriteAll(bad, patched(branchOffset + 12, 151));
  {
    Quorvane reader(param.get());
    EXPECT_EXIT(
        {
          icstream is(bad);
          is >> reader;
        },
        ::testing::ExitedWithCode(1), "breakpoint slot of a branch 151 is out of range");
  }
  WriteAll(bad, patched(branchOffset + 20, 0));  // its up link names a leaf
  {
    Quorvane reader(param.get());
    EXPECT_EXIT(
        {
          icstream is(bad);
          is >> reader;
        },
        ::testing::ExitedWithCode(1), "branch tree: node [0-9] is not a child of its parent");
  }
  for (const Case& c : cases) ExpectRecordRefused(*param, dir.File("bad.chain"), c.bytes, c.message);
}

// Doubles outside their model's domain once sent the readers into an endless
// eigen decomposition of a breakpoint matrix: each is refused, naming the file.
TEST_F(StateRecordTest, ValuesOutsideTheirDomainAreRefused) {
  auto q = MakeState(2);
  q->IsInitMatrixBP = Yes;  // the reader then builds a matrix per breakpoint
  std::string file = dir.File("good.chain");
  WriteRecord(*q, file);
  const std::string bytes = ReadAll(file);
  const int S = q->Nsite;
  const size_t gamma = 4 + 4 + 8 * 3 + 4 + 8 * S + 8 + 4;
  const size_t nodes = gamma + 8 + 8;
  const size_t block = nodes + q->Nnode * 20 + 8 + 12 + 8 + 8 + 8 * 3 + 4 + 4 * 16 + 8;
  // Past the breakpoint count, and past the ratio, three ints and position that open the entry of
  // the root breakpoint.
  const size_t firstComposition = block + 4 + 8 + 4 * 3 + 8;
  const size_t secondComposition = firstComposition + 8 + 4 * 3 + 8 + 8 * 8;
  const size_t modes = ModeOffset(*q, bytes.size());
  // Counted back from the site modes over one double, the mode centre, the six mode rates and the
  // two profiles of four doubles, so this depends on MakeState using two modes.
  const size_t modeProfiles = modes - 8 - 32 - 48 - 64;
  const size_t refComposition = modeProfiles - 8 - 32 - 48 - 32;
  const size_t rates = refComposition - 8 * S;
  // The values cover three kinds of refusal: not finite, outside the range, and in range but with
  // a wrong sum. Replacing 0.1 by 0.7 in the reference composition, for example, gives 0.7 + 0.2 +
  // 0.3 + 0.4 = 1.6.
  struct Case {
    size_t offset;
    double value;
    const char* message;
  } cases[] = {
      {secondComposition + 8, 6.4e307, "bad.chain: breakpoint composition 6.4e+307 is out of range (expected 0 to 1)"},
      {secondComposition, NAN, "bad.chain: breakpoint composition nan is not a finite number"},
      {firstComposition + 24, INFINITY, "bad.chain: breakpoint composition inf is not a finite number"},
      {firstComposition, -0.25, "bad.chain: breakpoint composition -0.25 is out of range (expected 0 to 1)"},
      {firstComposition + 8, 0.999, "bad.chain: breakpoint composition sum to 1."},
      {gamma, 0, "bad.chain: gamma 0 is out of range (expected above 0)"},
      {gamma + 8, 1.5, "bad.chain: pconst 1.5 is out of range (expected 0 to 1)"},
      {nodes + 12, -0.3, "bad.chain: a branch length -0.3 is out of range (expected at least 0)"},
      {rates + 8, -1, "bad.chain: the site rates -1 is out of range (expected at least 0)"},
      {refComposition, 0.7, "bad.chain: the reference composition sum to 1.6 instead of 1"},
      {modeProfiles + 40, NAN, "bad.chain: a mode profile nan is not a finite number"},
      {8, NAN, "bad.chain: the tempering power nan is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string copy = bytes;
    std::memcpy(&copy[c.offset], &c.value, 8);
    ExpectRecordRefused(*param, dir.File("bad.chain"), copy, c.message);
  }
  // the untouched record still reads, matrices and all (building a matrix may
  // renormalise a composition by an ulp, so the record read is written back to
  // the same length, not compared bit for bit)
  Quorvane reader(param.get());
  icstream is(file);
  is >> reader;
  const std::string again = dir.File("again.chain");
  WriteRecord(reader, again);
  EXPECT_EQ(ReadAll(again).size(), bytes.size());
}

// The node-tree moves change the nodes alone and the breakpoint-tree moves may
// leave a reparented branch's parent node as it was: a record keeps both trees
// as they stand, and the reader must take them back unchanged.
TEST_F(StateRecordTest, NodeTreeAndBranchTreeAreReadBackAsWritten) {
  auto q = MakeState(2);
  // the nodes rerooted at node 6 with the children of two nodes swapped, as a
  // global move leaves them; the branches keep the installed tree
  const std::vector<int> nodeUp = {6, 5, 7, 8, 8, 6, -1, 5, 7};
  // The links are cleared first because the loop below finds a free side by looking for a null
  // pointer.
  for (int j = 0; j < q->Nnode; j++) q->tree[j].up = q->tree[j].left = q->tree[j].right = nullptr;
  // Children come in label order and the first goes to the right, so root 6 gets 0 on the right
  // and 5 on the left, the reverse of what InstallTree does.
  for (int j = 0; j < q->Nnode; j++) {
    if (nodeUp[j] < 0) continue;
    AmphiNode& parent = q->tree[nodeUp[j]];
    q->tree[j].up = &parent;
    (parent.right ? parent.left : parent.right) = &q->tree[j];  // second child on the left
  }
  q->root = &q->tree[6];
  q->tree[6].branchLength = 0;
  q->branchTree[3].indexTopNode = 7;  // stale parent node of a reparented branch
  std::string file = dir.File("apart.chain");
  WriteRecord(*q, file);
  Quorvane reader(param.get());
  {
    icstream is(file);
    is >> reader;
  }
  EXPECT_EQ(reader.root, &reader.tree[6]);
  for (int j = 0; j < q->Nnode; j++) {
    // Pointers of two states cannot be compared, so nodes are compared by label, with -1 for a
    // missing one.
    auto label = [](const Node* n) { return n ? n->label : -1; };
    EXPECT_EQ(label(reader.tree[j].up), label(q->tree[j].up)) << j;
    EXPECT_EQ(label(reader.tree[j].left), label(q->tree[j].left)) << j;
    EXPECT_EQ(label(reader.tree[j].right), label(q->tree[j].right)) << j;
    EXPECT_EQ(reader.tree[j].branchLength, q->tree[j].branchLength) << j;
  }
  EXPECT_EQ(reader.checkBranchTreeClonality(q.get()), 1);
  EXPECT_EQ(reader.checkAllBPclonality(q.get()), 1);
  EXPECT_EQ(reader.branchRoot, &reader.branchTree[5]);
  EXPECT_EQ(reader.branchTree[0].upB, &reader.branchTree[6]);
}

// Under topology integration a record holds two trees. They differ here in shape, lengths and
// breakpoint count, 2 and 4, so that a mix-up is visible.
TEST(StateRecordTopo, TheSecondTreeTravelsWithTheRecord) {
  class Random seeder(21);
  auto param = LoadParameters("dna5.nex", [](MCParameters& p) { p.MSMode = TOPO; });
  // the second tree: root 5 over (A,(B,C)) as node 6 and (D,E) as node 7; node 8 holds B and C
  const std::vector<int> up2 = {6, 8, 8, 7, 7, -1, 5, 5, 6};
  const std::vector<double> lengths2 = {0.2, 0.3, 0.1, 0.4, 0.5, 0.0, 0.15, 0.35, 0.05};
  // InstallTree and SetBP work on the tree the state shows, so the second tree is built between
  // two swaps, and the last swap brings the main tree back.
  auto build = [&](Quorvane& q) {
    q.RefStationary = q.RefStatCenter = q.ModeStatCenter = {0.25, 0.25, 0.25, 0.25};
    for (int k = 0; k < 4; k++) q.Stationary[0][k] = 0.25;
    InstallTree(q, kUp, kLengths);
    q.nbBP = 2;
    q.SetBP(2);
    q.SwapTree();
    InstallTree(q, up2, lengths2);
    q.nbBP = 4;
    q.SetBP(4);
    q.BPbeforeRoot = {0.4, 0.3, 0.2, 0.1};
    q.SwapTree();
  };
  Quorvane written(param.get());
  build(written);
  ScratchDir dir;
  std::string file = dir.File("topo.chain");
  WriteRecord(written, file);
  // the writer leaves the state showing its main tree
  EXPECT_EQ(written.nbBP, 2);
  Quorvane reader(param.get());
  {
    icstream is(file);
    is >> reader;
  }
  EXPECT_EQ(CheckBreakpointInvariants(reader), "");
  EXPECT_EQ(reader.checkBranchTreeClonality(&written), 1);
  EXPECT_EQ(reader.checkAllBPclonality(&written), 1);
  // Both states are swapped, since the comparisons need the same tree shown on both sides.
  reader.SwapTree();
  written.SwapTree();
  EXPECT_EQ(reader.nbBP, 4);
  EXPECT_EQ(CheckBreakpointInvariants(reader), "");
  EXPECT_EQ(reader.checkBranchTreeClonality(&written), 1);
  EXPECT_EQ(reader.checkAllBPclonality(&written), 1);
  EXPECT_EQ(reader.BPbeforeRoot, (std::vector<double>{0.4, 0.3, 0.2, 0.1}));
  for (int j = 0; j < reader.Nnode; j++) EXPECT_EQ(reader.tree[j].up ? reader.tree[j].up->label : -1, up2[j]) << j;
}

TEST_F(StateRecordTest, TextDump) {
  auto q = MakeState(0, 1);
  std::string file = dir.File("dump");
  {
    otstream os(file);
    os << *q;
  }
  std::string text = ReadAll(file);
  // Up to the tree the text is compared whole. The sampling energy is 0.25 x 66 = 16.5 over twelve
  // sites, and the posterior shows -1 because MakeState does not compute it.
  EXPECT_EQ(text.substr(0, text.find("Tree")),
            "Quorvane \t2\t.\t3\t\n\nLogPrior\t12.5\t\nLogSampling\t16.5\t\nLogPosterior\t-1\t\n"
            "Alpha\t0.7\t\nNmode\t1\t\nGamma\t1.5\t\nPconst\t0.125\t\n\n");
  // Leaves are written by label, a length follows its node, and the root has none.
  EXPECT_NE(text.find("Tree\t\n((0:0.3,1:0.1):0.6,(2:0.5,(3:0.2,4:0.4):0.25):0.05)\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RefStationaries\t0.1\t0.2\t0.3\t0.4\t\n\n"), std::string::npos);
  EXPECT_NE(text.find("ModeStationaries\t\n0\t\t0.1\t0.2\t0.3\t0.4\t\n\n"), std::string::npos);
  EXPECT_NE(text.find("ModeAffiliations\t\n0\t0\t"), std::string::npos);
  EXPECT_NE(text.find("Rates\t\n0.5\t1.5\t2.5\t"), std::string::npos);
}

}  // namespace
