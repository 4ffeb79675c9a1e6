#ifndef SIMULATION_CHECK_H
#define SIMULATION_CHECK_H

// Checking a chain against a known truth. The first chain plays the truth (its
// last state, for example the generating state of a chain on simulated data),
// the second is the inference to check: for the levels 10, 30, 50, 70 and 90
// percent the check file "<file2>.isInCI" says whether each true value lies in
// the interval of the second chain's samples. With the mode switch it also
// writes how often each site belongs to each mode in either chain
// ("COMP_<file1>_<file2>.modeAffiliation").
//
// The comparison program's command line never reaches this mode (it always
// compares for convergence); it is kept as a function.

#include <cstdint>
#include <string>
#include <vector>

// Reads both chains in the current directory and writes the files. Returns 0,
// or 1 when the affiliation table was asked for but the chains' numbers of
// modes differ (then no table is written). Refusals end the run.
int RunSimulationCheck(const std::string& file1, const std::string& file2, int burnin, bool simu, bool mode);

// The steps, for the tests.
namespace simulationcheck {

// Every distinct value once, ascending, then the largest value again until the
// list has as many entries as the series.
std::vector<double> DistinctAscending(const std::vector<double>& series);
// Bounds of such a list at level v (percent), read at trunc(x) - 1 and
// trunc(g - x) - 1 with x = g (1 - v/100) / 2, both kept inside the list.
void SeriesBounds(const std::vector<double>& sorted, int level, double& lower, double& upper);
// Bounds of a count from its cumulative distribution over 0..150: the first
// counts at which it reaches (1 - v/100)/2 and 1 - (1 - v/100)/2.
void CountBounds(const std::vector<double>& cumulative, int level, int& lower, int& upper);
// Cumulative distribution over 0..150 of a series of counts.
std::vector<double> CumulativeCounts(const std::vector<int>& counts);

}  // namespace simulationcheck

#endif
