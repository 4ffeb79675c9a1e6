// A chain whose files no longer fit together is refused with a message that
// says which file and why, and status 1, and nothing is changed: the alignment
// named in the parameter record gone or edited since the chain was created, a
// sample file cut short, a parameter record cut short or missing. Also a
// starting tree that the launcher passes on as it is but that does not fit the
// alignment: the chain is refused when it is created.

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ChainSteps.h"
#include "ExampleTrees.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "Scratch.h"
#include "mystream.h"

namespace {

// A chain of two samples on the example DNA alignment, model "bp" or "catbp".
struct SmallChain {
  ScratchDir dir;
  std::string paramBytes;
  std::string sampleBytes;

  explicit SmallChain(const std::string& model) {
    dir.CopyIn(ExampleFile("example-dna.nex"), "data.nex");
    LaunchSettings settings;
    settings.chain = "c";
    settings.data = "data.nex";
    settings.model = model;
    settings.modes = 10;
    if (WriteInitAsLauncher(dir.Path(), settings) != "dna") throw std::runtime_error("launcher refused");
    class Random seeder(11);
    std::unique_ptr<MCParameters> p = CreateChain(dir.Path(), "c", "init_c");
    AppendSample(*p->currentState, dir.File("c.chain"));
    p->currentState->gamma = 0.5;
    p->Update();
    AppendSample(*p->nextState, dir.File("c.chain"));
    p->HowManySaved = 2;
    WriteParameterRecord(*p, dir.File("c.param"));
    paramBytes = dir.Read("c.param");
    sampleBytes = dir.Read("c.chain");
  }

  // Opens the chain and replays every sample it counts, in a child process.
  Outcome Replay() const {
    return RunInChild([this] {
      std::unique_ptr<MCParameters> p = OpenChain(dir.Path(), "c");
      Quorvane state(p.get());
      state.RecordFileName = dir.File("c.chain");
      icstream is(dir.Path() + "c", "chain");
      for (int i = 0; i < p->HowManySaved; i++) {
        is >> state;
        state.Update();
      }
    });
  }

  void ExpectChainFilesUnchanged() const {
    EXPECT_EQ(dir.Read("c.param"), paramBytes);
    EXPECT_EQ(dir.Read("c.chain"), sampleBytes);
  }
};

// The example DNA alignment (10 taxa, 400 sites) without its last taxon.
std::string WithoutLastTaxon(const std::string& nexus) {
  std::string text = nexus;
  text.replace(text.find("ntax=10"), 7, "ntax=9");
  const std::size_t end = text.rfind("\n;");
  const std::size_t start = text.rfind('\n', end - 1);
  text.erase(start, end - start);
  return text;
}

// The example DNA alignment without its last column.
std::string WithoutLastSite(const std::string& nexus) {
  std::istringstream in(nexus);
  std::string text, line;
  bool inMatrix = false;
  while (std::getline(in, line)) {
    if (line == ";") inMatrix = false;
    if (inMatrix) line.pop_back();
    if (line.find("Matrix") != std::string::npos) inMatrix = true;
    text += line + "\n";
  }
  text.replace(text.find("nchar=400"), 9, "nchar=399");
  return text;
}

TEST(IntegrationDamagedChain, SoundChainReplaysInAChild) {
  SmallChain chain("bp");
  Outcome o = chain.Replay();
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST(IntegrationDamagedChain, AlignmentGoneSinceCreation) {
  for (const char* model : {"bp", "catbp"}) {
    SCOPED_TRACE(model);
    SmallChain chain(model);
    unlink(chain.dir.File("data.nex").c_str());
    Outcome o = chain.Replay();
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("non existing file : " + chain.dir.File("data.nex")), std::string::npos) << o.err;
    chain.ExpectChainFilesUnchanged();
  }
}

TEST(IntegrationDamagedChain, AlignmentEditedSinceCreation) {
  const std::string original = ReadWholeFile(ExampleFile("example-dna.nex"));
  struct Edit {
    const char* what;
    std::string text;
  };
  const Edit edits[] = {
      {"a taxon fewer", WithoutLastTaxon(original)},
      {"a site fewer", WithoutLastSite(original)},
  };
  for (const char* model : {"bp", "catbp"}) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(model) + ", " + edit.what);
      SmallChain chain(model);
      chain.dir.Write("data.nex", edit.text);
      Outcome o = chain.Replay();
      EXPECT_EQ(o.status, 1) << o.err;
      EXPECT_NE(o.err.find("the parameter record of chain " + chain.dir.File("c")), std::string::npos) << o.err;
      EXPECT_NE(o.err.find("out of range"), std::string::npos) << o.err;
      EXPECT_EQ(o.err.find("e+"), std::string::npos) << "the value read is shown rounded: " << o.err;
      chain.ExpectChainFilesUnchanged();
      EXPECT_EQ(chain.dir.Read("data.nex"), edit.text);
    }
  }
}

TEST(IntegrationDamagedChain, SampleFileCutShortOrCountedTooLong) {
  for (const char* model : {"bp", "catbp"}) {
    SmallChain chain(model);
    const std::size_t size = chain.sampleBytes.size();
    // Without the last marker the two records are whole and replay.
    chain.dir.Write("c.chain", chain.sampleBytes.substr(0, size - 1));
    Outcome whole = chain.Replay();
    EXPECT_EQ(whole.status, 0) << model << ": " << whole.err;
    // Cut inside the second record, or counted as three samples in the parameter record.
    chain.dir.Write("c.chain", chain.sampleBytes.substr(0, size * 3 / 4));
    Outcome cut = chain.Replay();
    chain.dir.Write("c.chain", chain.sampleBytes);
    {
      std::unique_ptr<MCParameters> p = OpenChain(chain.dir.Path(), "c", false);
      p->HowManySaved = 3;
      WriteParameterRecord(*p, chain.dir.File("c.param"));
    }
    Outcome counted = chain.Replay();
    for (const Outcome& o : {cut, counted}) {
      SCOPED_TRACE(model);
      EXPECT_EQ(o.status, 1) << o.err;
      EXPECT_NE(o.err.find(chain.dir.File("c.chain")), std::string::npos) << o.err;
      EXPECT_NE(o.err.find("truncated"), std::string::npos) << o.err;
    }
    EXPECT_EQ(chain.dir.Read("c.chain"), chain.sampleBytes);
  }
}

TEST(IntegrationDamagedChain, ParameterRecordCutShortOrMissing) {
  SmallChain chain("catbp");
  for (std::size_t keep : {std::size_t{0}, std::size_t{30}, chain.paramBytes.size() / 2, chain.paramBytes.size() - 6}) {
    SCOPED_TRACE(std::to_string(keep) + " bytes kept");
    const std::string cut = chain.paramBytes.substr(0, keep);
    chain.dir.Write("c.param", cut);
    Outcome o = chain.Replay();
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("the parameter record of chain " + chain.dir.File("c") + " is truncated"),
              std::string::npos) << o.err;
    EXPECT_EQ(chain.dir.Read("c.param"), cut);
  }
  unlink(chain.dir.File("c.param").c_str());
  Outcome o = chain.Replay();
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cannot open the parameter record of chain " + chain.dir.File("c")), std::string::npos)
      << o.err;
  EXPECT_FALSE(chain.dir.Exists("c.param"));
}

TEST(IntegrationDamagedChain, StartingTreeThatDoesNotFitTheAlignment) {
  const std::string good = kProteinTree;
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string tree = good;
    tree.replace(tree.find(from), from.size(), to);
    return tree;
  };
  const struct {
    std::string tree;
    const char* message;
  } cases[] = {
      {edited("Tessa_austra", "Tessa_australis"), "Tessa_australis but no corresponding species name"},
      {edited("(Tessa_nota:0.11,Tessa_austra:0.14):0.09", "Tessa_nota:0.11"),
       "taxon Tessa_austra of the data is missing from the tree"},
      {edited("Halva_tertia", "Halva_prima"), "taxon Halva_prima appears 2 times"},
      {edited(":0.06);", ":0.06;"), "lacking closing brackets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    dir.CopyIn(ExampleFile("example-protein.nex"), "data.nex");
    dir.Write("start.tre", c.tree + "\n");
    LaunchSettings settings;
    settings.chain = "c";
    settings.data = "data.nex";
    settings.model = "bp";
    settings.topology = "start.tre";
    ASSERT_EQ(WriteInitAsLauncher(dir.Path(), settings), "protein");
    const std::string init = dir.Read("init_c");
    EXPECT_NE(init.find(c.tree), std::string::npos) << "the launcher passes the tree on as it is";
    Outcome o = RunInChild([&] { CreateChain(dir.Path(), "c", "init_c"); });
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(dir.Read("init_c"), init);
  }
}

}  // namespace
