#ifndef CHAIN_COMPARISON_H
#define CHAIN_COMPARISON_H

// The convergence table of two chains: for every monitored column, whether the
// two means agree within K standard errors of each chain, their absolute and
// relative difference, the difference in standard errors, the ratio of
// standard error to standard deviation and the overlap of the 95% intervals.

#include <string>

class Correlation;

// The table's file name, "COMP_<file1>_<file2>.convergence" followed by
// "AllSE" when K is -1 and by K and "SE" otherwise.
std::string ConvergenceTableName(const std::string& file1, const std::string& file2, double K);

// One line of the table for a column with these statistics.
struct ColumnSummary {
  std::string name;
  double mean, variance, effectiveSize, lower, upper;
};
std::string ConvergenceLine(const ColumnSummary& first, const ColumnSummary& second, double K);

// Writes the table for two loaded objects (statistics and intervals computed)
// and returns its file name. Ends the run when the layouts differ.
std::string compareChainsConvergence(const Correlation& first, const Correlation& second, const std::string& file1,
                                     const std::string& file2, double K);

#endif
