#ifndef PP_STATISTICS_H
#define PP_STATISTICS_H

// The test statistics of the posterior-predictive program: each is a function of
// one alignment (of the sizes of the run's original alignment) returning one double.

#include <string>
#include <vector>

#include "OstrelRun.h"

namespace ostrel {

extern const char* const functionName[4];

double dispatchFunction(Run& run, int f, const Alignment& data);
double GETnStatePerSite(const Run& run, const Alignment& data);
// Also leaves each taxon's distance in run.BUFdiffSPcompo.
double GETmaxDiffToEmpD(Run& run, const Alignment& data);
double GETg1equalG2diffOther(const Run& run, const Alignment& data);
double GETminBiParCommonDiversity(const Run& run, const Alignment& data);

}  // namespace ostrel

#endif
