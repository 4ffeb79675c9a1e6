// The walk over the move schedule, run with recording operations in place of
// the model states: the order of the moves, back loops, statistics, and when
// a substitution mapping is drawn and dropped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildRun.h"
#include "MCParameters.h"
#include "MoveTypes.h"

namespace {

struct Entry {
  MoveType type;
  int repeats;
  double delta;
  int count;
};

void SetSchedule(MCParameters& p, const std::vector<Entry>& entries) {
  p.MoveTypeNumber = static_cast<int>(entries.size());
  for (std::size_t k = 0; k < entries.size(); k++) {
    p.MoveTypeArray[k] = entries[k].type;
    p.NIterationArray[k] = entries[k].repeats;
    p.deltaArray[k] = entries[k].delta;
    p.NArray[k] = entries[k].count;
    p.NCallArray[k] = 0;
    p.SuccessArray[k] = 0;
    p.TimeArray[k] = 0;
  }
}

// Records every operation the walk asks for; the mapping is a flag.
struct Recorder {
  std::vector<std::string> events;
  bool mapping = false;

  MCParameters::ScheduleOperations Operations() {
    MCParameters::ScheduleOperations ops;
    ops.runMove = [this](MoveType type, double delta, int n) {
      events.push_back(std::string(MoveTypeRowOf(type).name) + "(" + std::to_string(delta).substr(0, 3) + "," +
                       std::to_string(n) + ")");
      return type == Global ? 0.5 : 1.0;
    };
    ops.holdsMapping = [this] { return mapping; };
    ops.deleteMappings = [this] {
      events.push_back("delete");
      mapping = false;
    };
    ops.drawMapping = [this] {
      events.push_back("draw");
      mapping = true;
    };
    ops.refreshEnergies = [this] { events.push_back("refresh"); };
    return ops;
  }

  // Names only, arguments dropped.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const std::string& e : events) names.push_back(e.substr(0, e.find('(')));
    return names;
  }
};

using Names = std::vector<std::string>;

}  // namespace

TEST(ParamsScheduleWalk, RunsEachEntryItsRepeatsWithItsArguments) {
  MCParameters p;
  SetSchedule(p, {{Global, 2, 0.5, 3}, {Local, 1, 1.25, 7}});
  Recorder r;
  p.MoveWith(r.Operations());
  EXPECT_EQ(r.events, (Names{"Global(0.5,3)", "Global(0.5,3)", "Local(1.2,7)"}));
  EXPECT_EQ(p.NCallArray[0], 2);
  EXPECT_EQ(p.NCallArray[1], 1);
  EXPECT_EQ(p.SuccessArray[0], 1.0);
  EXPECT_EQ(p.SuccessArray[1], 1.0);
  // Statistics add up over passes.
  p.MoveWith(r.Operations());
  EXPECT_EQ(p.NCallArray[0], 4);
  EXPECT_EQ(p.SuccessArray[0], 2.0);
  EXPECT_EQ(p.TimeArray[0], 0.0);  // whole seconds; these runs take none
}

struct BackCase {
  const char* name;
  std::vector<Entry> schedule;
  Names expected;  // one pass
};

class ParamsBackLoops : public ::testing::TestWithParam<BackCase> {};

TEST_P(ParamsBackLoops, WalkInOrder) {
  MCParameters p;
  SetSchedule(p, GetParam().schedule);
  Recorder r;
  p.MoveWith(r.Operations());
  EXPECT_EQ(r.Names(), GetParam().expected);
  // Visit counters start afresh each pass: the second pass repeats the first.
  r.events.clear();
  p.MoveWith(r.Operations());
  EXPECT_EQ(r.Names(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamsBackLoops,
    ::testing::Values(
        BackCase{"CountZeroRepeatsNothing",
                 {{Global, 1, 0, 0}, {Local, 1, 0, 0}, {back, 0, 2, 0}},
                 {"Global", "Local"}},
        BackCase{"CountTwoRunsTheLoopThreeTimes",
                 {{Global, 1, 0, 0}, {Local, 1, 0, 0}, {back, 2, 1, 0}, {Gamma, 1, 0, 0}},
                 {"Global", "Local", "Local", "Local", "Gamma"}},
        BackCase{"TuningBeyondIndexResumesAtZero",
                 {{Global, 1, 0, 0}, {Local, 1, 0, 0}, {back, 1, 50, 0}},
                 {"Global", "Local", "Global", "Local"}},
        BackCase{"TuningZeroOnlyCountsItsVisits",
                 {{Global, 1, 0, 0}, {back, 3, 0, 0}, {Local, 1, 0, 0}},
                 {"Global", "Local"}},
        BackCase{"FractionalTuningIsCutTowardZero",
                 {{Global, 1, 0, 0}, {Local, 1, 0, 0}, {back, 1, 1.9, 0}},
                 {"Global", "Local", "Local"}},
        BackCase{"InnerLoopRunsInFullOnEveryOuterTurn",
                 {{Global, 1, 0, 0}, {Local, 1, 0, 0}, {back, 1, 1, 0}, {back, 1, 3, 0}},
                 {"Global", "Local", "Local", "Global", "Local", "Local"}}),
    [](const ::testing::TestParamInfo<BackCase>& info) { return std::string(info.param.name); });

TEST(ParamsScheduleWalk, MappingIsKeptExactlyWhileMappedMovesRun) {
  MCParameters p;
  p.doMappSamp = Yes;
  SetSchedule(p, {{Global, 1, 0, 0},
                  {ModeStationary, 2, 0, 0},
                  {BPmoveAbscisse, 1, 0, 0},
                  {Local, 1, 0, 0},
                  {beforeRoot, 1, 0, 0}});
  Recorder r;
  p.MoveWith(r.Operations());
  EXPECT_EQ(r.Names(), (Names{"Global", "draw", "ModeStationary", "ModeStationary", "BPmoveAbscisse",
                              "delete", "refresh", "Local", "draw", "BPbeforeRoot"}));
  EXPECT_TRUE(r.mapping);  // the last entry run was a mapped move
  // The next pass starts by dropping it before the unmapped first entry.
  r.events.clear();
  p.MoveWith(r.Operations());
  EXPECT_EQ(r.Names().front(), "delete");
  EXPECT_EQ(r.Names()[1], "refresh");
}

TEST(ParamsScheduleWalk, BackToAMappedMoveRedrawsTheMapping) {
  MCParameters p;
  p.doMappSamp = Yes;
  SetSchedule(p, {{SwitchMode, 1, 0, 0}, {back, 1, 1, 0}});
  Recorder r;
  p.MoveWith(r.Operations());
  EXPECT_EQ(r.Names(), (Names{"draw", "SwitchMode", "delete", "draw", "SwitchMode"}));
}

TEST(ParamsScheduleWalk, NoMappingWithoutMappSamp) {
  MCParameters p;
  SetSchedule(p, {{ModeStationary, 1, 0, 0}, {Global, 1, 0, 0}, {back, 1, 2, 0}});
  Recorder r;
  p.MoveWith(r.Operations());
  EXPECT_EQ(r.Names(), (Names{"ModeStationary", "Global", "ModeStationary", "Global"}));
}

TEST(ParamsScheduleWalk, NoMappingForUnmappedMovesOnly) {
  MCParameters p;
  p.doMappSamp = Yes;
  SetSchedule(p, {{Global, 1, 0, 0}, {Local, 1, 0, 0}, {back, 2, 2, 0}});
  Recorder r;
  p.MoveWith(r.Operations());
  for (const std::string& name : r.Names()) EXPECT_TRUE(name == "Global" || name == "Local");
}

// A history scores the untempered likelihood of one model: while the power is
// below 1 or a switch weight lies strictly between 0 and 1, none is drawn, and
// one held from before (a switch schedule has just stepped) is dropped first.
TEST(ParamsScheduleWalk, NoHistoryWhileTemperedOrBlended) {
  for (auto set : std::vector<void (*)(MCParameters&)>{
           [](MCParameters& p) { p.Beta = 0; }, [](MCParameters& p) { p.Beta = 0.5; },
           [](MCParameters& p) { p.RASModelSwitch = 0.5; }, [](MCParameters& p) { p.SUBModelSwitch = 0.3; },
           [](MCParameters& p) { p.BPIModelSwitch = 0.5; }, [](MCParameters& p) { p.TOPOModelSwitch = 0.9; }}) {
    MCParameters p;
    p.doMappSamp = Yes;
    SetSchedule(p, {{ModeStationary, 1, 0, 0}, {Global, 1, 0, 0}, {BPcreateDelete, 1, 0, 0}, {back, 1, 2, 0}});
    Recorder r;
    p.MoveWith(r.Operations());
    ASSERT_TRUE(r.mapping);
    set(p);
    r.events.clear();
    p.MoveWith(r.Operations());
    EXPECT_EQ(r.Names(),
              (Names{"delete", "refresh", "ModeStationary", "Global", "BPcreateDelete", "Global", "BPcreateDelete"}));
    EXPECT_FALSE(r.mapping);
  }
}

struct CheckCase {
  const char* name;
  // Index and tuning value of the back entries of a seven-entry schedule.
  std::vector<std::pair<int, double>> backs;
  bool accepted;
};

class ParamsCheckBackMove : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ParamsCheckBackMove, AcceptsDisjointOrNestedLoopsOnly) {
  MCParameters p;
  std::vector<Entry> schedule(7, Entry{Global, 1, 0.1, 1});
  for (const auto& b : GetParam().backs) schedule[b.first] = Entry{back, 1, b.second, 0};
  SetSchedule(p, schedule);
  const ChildOutcome run = RunInChild([&] { p.checkBackMove(); });
  if (GetParam().accepted) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ERROR in initfile, bad use of back move:  there are some infinit loop\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamsCheckBackMove,
    ::testing::Values(CheckCase{"OneBack", {{4, 3}}, true},
                      CheckCase{"Nested", {{4, 3}, {6, 6}}, true},
                      CheckCase{"Disjoint", {{2, 2}, {6, 3}}, true},
                      CheckCase{"SameStart", {{4, 2}, {6, 4}}, true},
                      CheckCase{"Overlapping", {{4, 2}, {6, 3}}, false},
                      CheckCase{"StartsAtEarlierBack", {{4, 2}, {6, 2}}, false},
                      CheckCase{"ThreeWithOneBadPair", {{1, 1}, {4, 2}, {6, 3}}, false}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });
