// The model-switch and breakpoint-number schedules as arithmetic: which weight
// each save runs at, at which save the chain stops, and which settings are
// refused because the schedule could never finish.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelSwitchSchedule.h"

namespace {

struct Walk {
  std::vector<double> weights;  // weight in force during the passes of saves 1, 2, ...
  int stopSave = -1;
};

// Saves one sample after another from a new chain, as the main loop does.
Walk WalkSchedule(const SwitchSchedule& s, int maxSaves = 1000) {
  Walk walk;
  SwitchPosition position{s.InitBeta, BurnInPhase};
  for (int saved = 1; saved <= maxSaves; saved++) {
    walk.weights.push_back(position.weight);
    const SwitchStep step = AdvanceSwitchSchedule(s, position, saved);
    EXPECT_FALSE(step.missedBurnIn) << "save " << saved;
    if (step.stop) {
      walk.stopSave = saved;
      break;
    }
  }
  return walk;
}

struct SwitchCase {
  const char* name;
  SwitchSchedule schedule;
  std::vector<double> weights;
  int length;  // the samples saved
};

TEST(ChainSwitchSchedule, WeightsAndStopTable) {
  const SwitchCase cases[] = {
      // Burn-in at 0, steps of 0.5; the step past 1 is taken back to 1.
      {"example", {2, 0, 1, 0.5}, {0, 0, 0, 0.5, 1, 1}, 6},
      // Descending: the step that lands exactly on the final weight does not end
      // the stepping; the next one goes past it.
      {"descending", {1, 1, 0, -0.25}, {1, 1, 0.75, 0.5, 0.25, 0, 0}, 7},
      // A step that does not divide the range: 3 steps counted, 4 taken.
      {"fractional", {1, 0, 1, 0.3}, {0, 0, 0.3, 0.6, 0.9, 1}, 6},
      {"partial range", {3, 0.2, 0.5, 0.15}, {0.2, 0.2, 0.2, 0.2, 0.35, 0.5, 0.5, 0.5}, 8},
      // Tenths accumulate to 0.9999999999999999 after ten steps: an eleventh is taken.
      {"tenths", {1, 0, 1, 0.1}, {0, 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1}, 13},
      // A burn-in of 2 ends the stepping and the planned length together.
      {"burn-in 2", {2, 0, 1, 0.25}, {0, 0, 0, 0.25, 0.5, 0.75, 1, 1}, 8},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SwitchScheduleLength(c.schedule), c.length);
    EXPECT_EQ(SwitchScheduleRefusal(c.schedule), "");
    const Walk walk = WalkSchedule(c.schedule);
    ASSERT_EQ(walk.weights.size(), c.weights.size());
    for (std::size_t k = 0; k < c.weights.size(); k++)
      EXPECT_NEAR(walk.weights[k], c.weights[k], 1e-12) << "save " << k + 1;
    EXPECT_EQ(walk.stopSave, static_cast<int>(c.weights.size()));
    EXPECT_EQ(walk.stopSave, c.length);
  }
}

TEST(ChainSwitchSchedule, CompleteOnlyInTheFinalPhase) {
  const SwitchSchedule s{2, 0, 1, 0.5};
  EXPECT_FALSE(SwitchScheduleComplete(s, {0, BurnInPhase}, 100));
  EXPECT_FALSE(SwitchScheduleComplete(s, {0.5, SteppingPhase}, 100));
  EXPECT_FALSE(SwitchScheduleComplete(s, {1, FinalPhase}, 5));
  EXPECT_TRUE(SwitchScheduleComplete(s, {1, FinalPhase}, 6));
  EXPECT_TRUE(SwitchScheduleComplete(s, {1, FinalPhase}, 7));
}

TEST(ChainSwitchSchedule, BurnInPassedUnnoticedIsReported) {
  SwitchPosition position{0, BurnInPhase};
  EXPECT_TRUE(AdvanceSwitchSchedule({2, 0, 1, 0.5}, position, 3).missedBurnIn);
}

TEST(ChainSwitchSchedule, SchedulesThatNeverFinishAreRefused) {
  struct Refused {
    const char* name;
    SwitchSchedule schedule;
    const char* why;  // a piece of the reason
  };
  const Refused cases[] = {
      {"step 0", {2, 0, 1, 0}, "never leads"},
      {"step away from the final weight", {2, 0, 1, -0.1}, "never leads"},
      {"descending with a positive step", {2, 1, 0, 0.1}, "never leads"},
      {"equal ends", {2, 0.5, 0.5, 0.1}, "never goes past"},
      {"burn-in 0", {0, 0, 1, 0.5}, "burn-in of 0"},
      {"negative burn-in", {-3, 0, 1, 0.5}, "burn-in of -3"},
      {"weight above 1", {2, 0, 1.5, 0.5}, "between 0 and 1"},
      {"weight below 0", {2, -0.5, 1, 0.5}, "between 0 and 1"},
      {"step too small to move", {2, 0, 1, 1e-17}, "too small"},
      {"more samples than a count holds", {2, 0, 1, 1e-12}, "more samples"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = SwitchScheduleRefusal(c.schedule);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(ChainSteppingSchedule, LevelsUntilTheRangeIsLeft) {
  struct Case {
    bool increment;
    double step;
    std::vector<double> levels;  // every level that gets a trace line
  };
  const Case cases[] = {
      {false, 50, {150, 100, 50}}, {false, 40, {150, 110, 70, 30}},
      {true, 50, {50, 100, 150}},  {true, 60, {60, 120}},
      {true, 200, {200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.increment ? "up " : "down ") + std::to_string(c.step));
    EXPECT_EQ(BreakpointSteppingRefusal(c.increment, c.step, 10), "");
    std::vector<double> levels;
    double level = BreakpointSteppingStart(c.increment, c.step);
    bool finished = false;
    while (!finished && levels.size() < 100) {
      levels.push_back(level);
      level = BreakpointSteppingNext(c.increment, c.step, level, finished);
    }
    EXPECT_EQ(levels, c.levels);
  }
}

TEST(ChainSteppingSchedule, SteppingThatNeverFinishesIsRefused) {
  EXPECT_NE(BreakpointSteppingRefusal(false, 0, 10), "");
  EXPECT_NE(BreakpointSteppingRefusal(true, -5, 10), "");
  EXPECT_NE(BreakpointSteppingRefusal(false, 1e-300, 10), "");
  EXPECT_NE(BreakpointSteppingRefusal(false, 50, 0), "");
}

}  // namespace
