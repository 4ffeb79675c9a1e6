#ifndef PP_STATISTICS_H
#define PP_STATISTICS_H

// The test statistics of the posterior-predictive program: each is a function of
// one alignment (of the original alignment's size) returning one double.

#include <string>
#include <vector>

#include "OstrelState.h"

namespace ostrel {

extern const char* const functionName[4];
// The active statistics, in scoring order: 0 and 1 always, then 2 with the taxon
// groups, then 3 with the labelled tree.
extern std::vector<int> activeFunctions;
inline int nFunction() { return static_cast<int>(activeFunctions.size()); }
// Per-taxon composition distances left by statistic 1 for the alignment just scored.
extern std::vector<double> BUFdiffSPcompo;

double dispatchFunction(int f, const Alignment& data);
double GETnStatePerSite(const Alignment& data);
double GETmaxDiffToEmpD(const Alignment& data);
double GETg1equalG2diffOther(const Alignment& data);
double GETminBiParCommonDiversity(const Alignment& data);

}  // namespace ostrel

#endif
