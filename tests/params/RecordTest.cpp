// The parameter record <chain>.param: its bytes, read field by field by a
// reader written here from the record's field table; reading it back and
// writing again; and the refusal of damaged or foreign records. Also the text
// dump against a golden file.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "TempDir.h"

namespace {

const std::string kData = std::string(QUORV_TEST_DATA) + "params/";

// Reads little-endian values from a byte string, in order.
class Bytes {
 public:
  explicit Bytes(std::string b) : b_(std::move(b)) {}
  int Int() {
    int v;
    Take(&v, 4);
    return v;
  }
  double Double() {
    double v;
    Take(&v, 8);
    return v;
  }
  std::string Str() {
    const std::size_t end = b_.find('\0', at_);
    EXPECT_NE(end, std::string::npos);
    std::string s = b_.substr(at_, end - at_);
    at_ = end + 1;
    return s;
  }
  std::size_t At() const { return at_; }
  void Skip(std::size_t n) { at_ += n; }
  std::size_t Size() const { return b_.size(); }

 private:
  void Take(void* v, std::size_t n) {
    ASSERT_LE(at_ + n, b_.size());
    std::memcpy(v, b_.data() + at_, n);
    at_ += n;
  }
  std::string b_;
  std::size_t at_ = 0;
};

const char* const kInit =
    "Normalise No SavePartialLogLikelihoods No StorePartialLikelihoods No\n"
    "LengthPrior PowerLaw LengthMin 0.002 LengthMax 12\n"
    "RatePrior Flat 0.5 50 DiscreteGamma 4\n"
    "StatMin 1e-6 StatMax 900\n"
    "MSMode Thermo QuasiStatic 0.1 0.9 0.05 7 Beta 0.5\n"
    "RASModelSwitch 0.3 SUBModelSwitch 0.4\n"
    "fitHPmeanBP Yes increment No burnin 10 changeEach 5 step 0.5\n"
    "numberBPprior Poisson HPnbBPprior Flat BPmarkovOrder 1 chronoPruning\n"
    "DataFile data.nex\n"
    "MoveType Global 2 0.5 3 MoveType Local 1 0.25 1 MoveType back 4 2 0 End\n"
    "SaveEvery 20 StopAfter 300\n"
    "InitState\n//\n";

struct Chain {
  TempDir dir;
  std::unique_ptr<MCParameters> p;

  Chain() {
    dir.Write("data.nex", TempDirCopy(kData + "dna.nex"));
    dir.Write("init_rec", kInit);
    p = std::make_unique<MCParameters>(dir.Path() + "rec");
    p->SetPath(dir.Path());
    p->InitFromFile("init_rec");
    // Running statistics and counters as a chain would have them.
    p->HowManySaved = 12;
    p->BurnInDone = 1;
    p->TOPOModelSwitch = 0.125;
    p->RateInfCount = 1;
    p->StatInfCount = 2;
    p->LengthInfCount = 3;
    p->LogProbInfCount = 4;
    p->SwitchModeStatOutOfRangeCount = 5;
    for (int k = 0; k < 3; k++) {
      p->NCallArray[k] = 10 + k;
      p->SuccessArray[k] = 0.5 + k;
      p->TimeArray[k] = 2.0 * k;
    }
    p->nbAcceptedCreateBP = 6;
    p->nbAcceptedDeleteBP = 7;
    p->nbRefusedCreateBP = 8;
    p->nbRefusedDeleteBP = 9;
  }

  static std::string TempDirCopy(const std::string& file) {
    std::ifstream is(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
  }

  std::string WriteRecord(MCParameters& q, const std::string& name) {
    {
      ocstream os(dir.File(name));
      os << q;
      os.close();
    }
    return dir.Read(name);
  }

  std::string WriteStateRecord(Quorvane& state, const std::string& name) {
    {
      ocstream os(dir.File(name));
      os << state;
    }
    return dir.Read(name);
  }
};

}  // namespace

TEST(ParamsParameterRecord, BytesFieldByField) {
  Chain c;
  const std::string bytes = c.WriteRecord(*c.p, "rec.param");
  const std::string state = c.WriteStateRecord(*c.p->currentState, "state");
  Bytes b(bytes);
  EXPECT_EQ(b.Int(), 2);
  EXPECT_EQ(b.Int(), 3);
  EXPECT_EQ(b.Str(), "data.nex");
  EXPECT_EQ(b.Str(), c.dir.Path() + "rec");
  EXPECT_EQ(b.Int(), 0);  // Normalise
  EXPECT_EQ(b.Int(), 0);  // SavePartialLogLikelihoods
  EXPECT_EQ(b.Int(), 1);  // ModeFastCompute
  EXPECT_EQ(b.Int(), 1);  // RefFastCompute
  EXPECT_EQ(b.Int(), 0);  // StorePartialLikelihoods
  EXPECT_EQ(b.Int(), 1);  // LengthPrior PowerLaw
  EXPECT_EQ(b.Double(), 0.002);
  EXPECT_EQ(b.Double(), 12.0);
  EXPECT_EQ(b.Int(), 0);  // RatePrior Flat
  EXPECT_EQ(b.Double(), 0.5);
  EXPECT_EQ(b.Double(), 50.0);
  EXPECT_EQ(b.Double(), 0.1);   // GammaMin
  EXPECT_EQ(b.Double(), 50.0);  // GammaMax
  EXPECT_EQ(b.Int(), 4);        // GammaNcat
  EXPECT_EQ(b.Int(), 0);        // RefStatPrior
  EXPECT_EQ(b.Int(), 0);        // ModeStatPrior
  EXPECT_EQ(b.Double(), 1e-6);
  EXPECT_EQ(b.Double(), 900.0);
  EXPECT_EQ(b.Double(), 0.1);     // StatAlphaMin
  EXPECT_EQ(b.Double(), 1000.0);  // StatAlphaMax
  EXPECT_EQ(b.Int(), 0);          // AlphaPrior
  EXPECT_EQ(b.Double(), 0.01);
  EXPECT_EQ(b.Double(), 1000.0);
  EXPECT_EQ(b.Double(), 1e-320);
  EXPECT_EQ(b.Double(), 1e6);
  EXPECT_EQ(b.Double(), 1e6);
  EXPECT_EQ(b.Int(), 20);   // SaveEvery
  EXPECT_EQ(b.Int(), 300);  // StopAfter
  EXPECT_EQ(b.Int(), 12);   // HowManySaved
  EXPECT_EQ(b.Int(), 7);    // BurnIn
  EXPECT_EQ(b.Double(), 0.1);
  EXPECT_EQ(b.Double(), 0.9);
  EXPECT_EQ(b.Double(), 0.05);
  EXPECT_EQ(b.Int(), 1);  // BurnInDone
  EXPECT_EQ(b.Double(), 0.5);
  EXPECT_EQ(b.Int(), 1);  // MSMode Thermo
  EXPECT_EQ(b.Double(), 0.3);
  EXPECT_EQ(b.Double(), 0.4);
  EXPECT_EQ(b.Double(), 0.0);
  EXPECT_EQ(b.Double(), 0.125);
  ASSERT_EQ(b.Int(), 3);
  // Tuning value before repeat count.
  EXPECT_EQ(b.Int(), 0);
  EXPECT_EQ(b.Double(), 0.5);
  EXPECT_EQ(b.Int(), 2);
  EXPECT_EQ(b.Int(), 3);
  EXPECT_EQ(b.Int(), 1);
  EXPECT_EQ(b.Double(), 0.25);
  EXPECT_EQ(b.Int(), 1);
  EXPECT_EQ(b.Int(), 1);
  EXPECT_EQ(b.Int(), 33);
  EXPECT_EQ(b.Double(), 2.0);
  EXPECT_EQ(b.Int(), 4);
  EXPECT_EQ(b.Int(), 0);
  for (int k = 1; k <= 5; k++) EXPECT_EQ(b.Int(), k);
  for (int k = 0; k < 3; k++) {  // success sum before time
    EXPECT_EQ(b.Int(), 10 + k);
    EXPECT_EQ(b.Double(), 0.5 + k);
    EXPECT_EQ(b.Double(), 2.0 * k);
  }
  EXPECT_EQ(b.Int(), 1);  // doChrono
  EXPECT_EQ(b.Int(), 0);  // doCheckBPcd
  EXPECT_EQ(b.Int(), 1);  // BPmodel
  EXPECT_EQ(b.Int(), 0);  // Kessamodel
  EXPECT_EQ(b.Int(), 0);  // Dumramodel
  EXPECT_EQ(b.Int(), 0);  // doMappSamp
  EXPECT_EQ(b.Str(), c.dir.Path() + "rec");
  for (int k = 6; k <= 9; k++) EXPECT_EQ(b.Int(), k);
  EXPECT_EQ(b.Int(), 10);  // HPmeanNbBPburnin
  EXPECT_EQ(b.Int(), 5);   // HPmeanNbBPdecrementEach
  EXPECT_EQ(b.Int(), 1);   // loopOverHPmeanNbBP
  EXPECT_EQ(b.Int(), 3);   // nbBPprior Poisson
  EXPECT_EQ(b.Int(), 0);   // HPnbBPprior Flat
  EXPECT_EQ(b.Int(), 1);   // MarkovOrder
  EXPECT_EQ(b.Int(), 0);   // HPmeanNbBPincrement
  EXPECT_EQ(b.Double(), 0.5);
  // The state record of currentState, then 0 and the close marker.
  ASSERT_EQ(bytes.size(), b.At() + state.size() + 5);
  EXPECT_EQ(bytes.substr(b.At(), state.size()), state);
  b.Skip(state.size());
  EXPECT_EQ(b.Int(), 0);
  EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0xFF);
}

TEST(ParamsParameterRecord, ReadThenWriteGivesTheSameBytes) {
  Chain c;
  const std::string bytes = c.WriteRecord(*c.p, "rec.param");
  MCParameters q("other");
  q.SetPath(c.dir.Path());
  {
    icstream is(c.dir.File("rec.param"));
    is >> q;
    is >> CLOSE;
  }
  EXPECT_EQ(q.ChainName, c.dir.Path() + "rec");
  EXPECT_EQ(q.Nsite, 9);
  EXPECT_EQ(q.MoveTypeNumber, 3);
  EXPECT_EQ(q.TimeArray[2], 4.0);
  EXPECT_EQ(q.doChrono, 1);
  ASSERT_NE(q.GetCurrentState(), nullptr);
  ASSERT_NE(q.GetNextState(), nullptr);
  EXPECT_EQ(c.WriteRecord(q, "again.param"), bytes);
  EXPECT_EQ(c.dir.Exists("rec.ChronoPruning"), true);  // from the init file only
}

TEST(ParamsParameterRecord, AChainInItsFinalSwitchPhaseReadsBack) {
  Chain c;
  c.p->BurnInDone = 2;  // the model-switch schedule has reached its final weight
  const std::string bytes = c.WriteRecord(*c.p, "rec.param");
  MCParameters q("other");
  q.SetPath(c.dir.Path());
  {
    icstream is(c.dir.File("rec.param"));
    is >> q;
  }
  EXPECT_EQ(q.BurnInDone, 2);
  EXPECT_EQ(c.WriteRecord(q, "again.param"), bytes);
}

namespace {

// Offsets of some fields in the record written by Chain, from the field table.
std::size_t ScheduleCountOffset(const std::string& bytes) {
  Bytes b(bytes);
  b.Int();
  b.Int();
  b.Str();
  b.Str();
  b.Skip(5 * 4 + 4 + 16 + 4 + 32 + 4 + 4 + 4 + 32 + 4 + 16 + 24);
  b.Skip(4 * 4 + 24 + 4 + 8 + 4 + 32);
  return b.At();
}

void PutInt(std::string& bytes, std::size_t at, int v) { std::memcpy(&bytes[at], &v, 4); }

}  // namespace

TEST(ParamsParameterRecord, ScheduleCountSitsWhereTheTableSays) {
  Chain c;
  const std::string bytes = c.WriteRecord(*c.p, "rec.param");
  int e;
  std::memcpy(&e, bytes.data() + ScheduleCountOffset(bytes), 4);
  EXPECT_EQ(e, 3);
}

struct Damage {
  const char* name;
  std::function<void(std::string&)> edit;
  std::string err;  // "@" stands for the chain name, "#" for the record's file
};

class ParamsDamagedRecord : public ::testing::TestWithParam<Damage> {};

TEST_P(ParamsDamagedRecord, IsRefusedWithItsMessage) {
  Chain c;
  std::string bytes = c.WriteRecord(*c.p, "rec.param");
  GetParam().edit(bytes);
  c.dir.Write("bad.param", bytes);
  std::string expected = GetParam().err;
  for (std::size_t at; (at = expected.find('@')) != std::string::npos;) {
    expected.replace(at, 1, c.dir.Path() + "q");
  }
  for (std::size_t at; (at = expected.find('#')) != std::string::npos;) {
    expected.replace(at, 1, c.dir.File("bad.param"));
  }
  MCParameters q(c.dir.Path() + "q");
  q.SetPath(c.dir.Path());
  const ChildOutcome run = RunInChild([&] {
    icstream is(c.dir.File("bad.param"));
    is >> q;
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, expected);
}

namespace {

const std::string kRead = "error while reading MCParameters : ";

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamsDamagedRecord,
    ::testing::Values(
        Damage{"OlderSubversion", [](std::string& b) { PutInt(b, 4, 2); },
               "#: " + kRead + "do not recognise the program version\nread 2.2 instead of 2.3\n"},
        Damage{"Empty", [](std::string& b) { b.clear(); },
               kRead + "the parameter record of chain @ is truncated (it ends in Version)\n"},
        Damage{"CutInName", [](std::string& b) { b.resize(12); },
               kRead + "the parameter record of chain @ is truncated (it ends in DataFileSpec)\n"},
        Damage{"CutInSchedule",
               [](std::string& b) { b.resize(ScheduleCountOffset(b) + 4 + 30); },
               kRead + "the parameter record of chain @ is truncated (it ends in deltaArray entry)\n"},
        Damage{"TooManyEntries", [](std::string& b) { PutInt(b, ScheduleCountOffset(b), 101); },
               kRead + "the parameter record of chain @ holds a bad MoveTypeNumber: 101 is not "
                       "between 0 and 100\n"},
        Damage{"NegativeEntries", [](std::string& b) { PutInt(b, ScheduleCountOffset(b), -1); },
               kRead + "the parameter record of chain @ holds a bad MoveTypeNumber: -1 is not "
                       "between 0 and 100\n"},
        Damage{"UnknownMove", [](std::string& b) { PutInt(b, ScheduleCountOffset(b) + 4, 34); },
               kRead + "the parameter record of chain @ holds a bad MoveTypeArray entry: 34 is not "
                       "between 0 and 33\n"},
        Damage{"BadModelSwitchMode",
               [](std::string& b) { PutInt(b, ScheduleCountOffset(b) - 36, 6); },
               kRead + "the parameter record of chain @ holds a bad MSMode: the value 6 is not one "
                       "this field can hold\n"},
        Damage{"BadSwitchPhase",
               [](std::string& b) { PutInt(b, ScheduleCountOffset(b) - 48, 3); },
               kRead + "the parameter record of chain @ holds a bad BurnInDone: 3 is not "
                       "between 0 and 2\n"},
        Damage{"BadSwitch",
               [](std::string& b) {
                 const std::size_t specEnd = b.find('\0', 8);  // after Version and SubVersion
                 PutInt(b, b.find('\0', specEnd + 1) + 1, 2);  // the int after ChainName
               },
               kRead + "the parameter record of chain @ holds a bad Normalise: the value 2 is not "
                       "one this field can hold\n"},
        Damage{"CutInState", [](std::string& b) { b.resize(b.size() - 5 - 4 - 2); },
               "error while reading Quorvane : the state record in the parameter record of chain @ "
               "is truncated (it ends while reading a site's mode)\n"},
        Damage{"Trailer", [](std::string& b) { PutInt(b, b.size() - 5, 1); },
               "#: error in MCParameters::icstream\n(the record ends with 1 where 0 marks its end)\n"},
        Damage{"NoTrailer", [](std::string& b) { b.resize(b.size() - 5); },
               kRead + "the parameter record of chain @ is truncated (it ends in the trailing 0)\n"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(ParamsParameterRecord, MissingRecordAndMissingAlignment) {
  Chain c;
  c.WriteRecord(*c.p, "rec.param");
  MCParameters q(c.dir.Path() + "q");
  q.SetPath(c.dir.Path());
  ChildOutcome run = RunInChild([&] {
    icstream is(c.dir.File("absent.param"));
    is >> q;
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, kRead + "cannot open the parameter record of chain " + c.dir.Path() + "q\n");

  unlink(c.dir.File("data.nex").c_str());
  run = RunInChild([&] {
    icstream is(c.dir.File("rec.param"));
    is >> q;
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "non existing file : " + c.dir.File("data.nex") + "\n" + kRead +
                         "cannot read the data file data.nex named in the parameter record of chain " +
                         c.dir.Path() + "rec\n");  // the record's own name by then
}

TEST(ParamsTextDump, SettingsAsGoldenThenTheState) {
  Chain c;
  {
    otstream os(c.dir.File("dump"));
    os << *c.p;
  }
  {
    otstream os(c.dir.File("state"));
    os << "statistics : not yet implemented\n";
    os << *c.p->currentState;
  }
  std::string golden = Chain::TempDirCopy(kData + "dump_settings.golden");
  const std::string dump = c.dir.Read("dump");
  // The golden file names the data file and the chain the test made.
  ASSERT_GE(dump.size(), golden.size());
  EXPECT_EQ(dump.substr(0, golden.size()), golden);
  EXPECT_EQ(dump.substr(golden.size()), c.dir.Read("state"));
}
