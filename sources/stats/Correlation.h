#ifndef CORRELATION_H
#define CORRELATION_H

// The monitored statistics of one chain (or of a trace list file): one column
// per statistic, one row per retained sample; their means, variances,
// autocorrelations, effective sizes and credibility intervals; and the files
// written from them (summary table, autocorrelation files, CAT+BP logo inputs).
//
// Column layout (a chain with every block on), in this order:
//   17 default columns (names in CONSTdefaultParameterName), then
//   mean profile (Nstate), relative rates (Nstate(Nstate-1)/2, pairs i < j),
//   breakpoints per branch (Nnode), branch profiles (Nnode x Nstate),
//   CAT+BP profiles (Nmode x Nnode x Nstate, from idStartCATBP),
//   CAT profiles (Nmode x Nstate, from idStartCAT), site CAT entropies (Nsite),
//   site CAT+BP entropies (Nsite).
// A trace list file gives its own columns and names.
//
// Files: CorrelationLayout.cpp (construction, layout, names, accessors),
// CorrelationReplay.cpp (columns from a chain), CorrelationTraceList.cpp
// (columns from a trace list file), CorrelationStatistics.cpp (the
// statistics), CorrelationOutput.cpp (the files).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QuorvStream.h"

class MCParameters;
class Quorvane;

class Correlation {
 public:
  Correlation(Switch dodefault, Switch donbbp, Switch doprofile, Switch docat, Switch doPi, Switch doRR,
              Switch doCATBP, Switch doCATsite, Switch doCATBPsite, Switch fromQuvo, double ci);
  ~Correlation();
  Correlation(const Correlation&) = delete;
  Correlation& operator=(const Correlation&) = delete;

  // Loading (once per object, before any statistic).
  void getParameters(const std::string& chainname, int burn);
  void getQuorvaneParameters(const std::string& chainname, int burn);
  void getListParameters(const std::string& filename, int burn);
  void init(int nnode, int nstate, int nmode, int nsite);
  void createParameterBuffer();

  // Statistics, in this order: computeCovariance, computeEffectiveSize, computeCI.
  void createCovarianceBuffer();
  void computeMean();
  void computeCovariance();
  void computeEffectiveSize();
  void computeCI(double ci);
  void sortParameters();
  // The interval of a sorted array at level ci (percent); both positions are
  // kept inside the array.
  static void getCI(const double* distrib, std::int64_t s, double ci, double& inf, double& sup);

  // Files, in the current directory, named from chainName.
  void outputResult();
  void plotCovariance();
  void drawCATBPlogo();
  void drawDiffRootCATBPlogo(Switch quantitatif);

  // Accessors.
  int getNbParameter() const { return nbparameter; }
  std::string getParameterName(int i) const;
  double getMean(int i) const { return meanparam[i]; }
  double getVariance(int i) const { return variance[i]; }
  double getEffectiveSize(int i) const { return effectiveSize[i]; }
  double getInfCI(int i) const { return CIbuffer[i][0]; }
  double getSupCI(int i) const { return CIbuffer[i][1]; }
  double getNbSample() const { return static_cast<double>(nbsample); }
  Switch getDoBranchProfiles() const { return doProfilePerBranch; }
  Switch getDoBranchNbBP() const { return doNbBPperBranch; }
  Switch getDoMeanProfile() const { return doMeanProfile; }
  Switch getDoRelRate() const { return doRelRate; }

  // ---------------------------------------------------------------------------
  // Members
  // ---------------------------------------------------------------------------
  const char* alphabet;   // letters of the column names: ACGT, or the amino acids
  std::string chainName;  // chain or trace list file; the outputs are named from it
  int burnin;
  std::int64_t nbsample;  // n, retained samples (rows)
  int nbparameter;        // columns
  int nbdefaultparam;     // 17 or 0 for a chain; the file's column count for a trace list
  int Nnode, Nmode, Nstate, Nsite;
  int idStartCATBP, idStartCAT, idStartCATBProot;  // first columns of blocks; -1 when absent

  std::vector<std::vector<double>> parameters;      // [column][row]
  std::vector<std::vector<double>> sortparameters;  // each column ascending
  std::vector<std::vector<double>> covparam;        // [column][lag], lags 0 .. n/2 - 1
  std::vector<std::vector<double>> covnorm;         // autocorrelations, same shape
  std::vector<double> variance, meanparam, effectiveSize;
  double CI;                   // credibility level (percent) of the summary table
  std::vector<std::array<double, 2>> CIbuffer;  // lower and upper bound per column
  std::vector<std::string> parameterName;
  std::vector<Switch> isConstant;

  Switch doNbBPperBranch, doProfilePerBranch, doCATprofile, doMeanProfile, doRelRate, doCATBPprofile,
      doCATsiteProfileEnt, doCATBPsiteProfileEnt;
  Switch fromQuorvane;  // Yes: a chain of the suite; No: a trace list file
  Switch isSort;
  Switch doDefaultParam;

 private:
  // One row of every column from a replayed sample.
  void fillRow(Quorvane& state, const MCParameters& param);
  void appendColumnValue(int column, double value) { parameters[column].push_back(value); }
  void makeNames();
  // The run parameters and the state of the replay stay alive with the object.
  std::unique_ptr<MCParameters> replayParam;
  std::unique_ptr<Quorvane> replayState;
};

#endif
