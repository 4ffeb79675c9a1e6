// The files written from the statistics, in the current directory: the
// summary table, the autocorrelation files and the CAT+BP logo inputs
// (labelled-row logo inputs, drawn by the distribution-logo programs).

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Constants.h"
#include "Correlation.h"
#include "DurableFile.h"
#include "Fatal.h"

namespace {

// A summary is never announced for a file that is not there, and no output
// takes the place of the chain read.
void WriteWholeFile(const std::string& file, const std::string& text, const std::string& chain) {
  files::WriteOutputFile(file, text, files::ChainInputs({chain}));
}

// A column name goes into a file name: it must not lead out of the directory.
void RequireFileNamePart(const std::string& name) {
  bool ok = !name.empty() && name.find('/') == std::string::npos;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) ok = false;
  if (!ok) Fatal("ERROR: invalid column name for a file name: " + name + "\n");
}

}  // namespace

void Correlation::outputResult() {
  const std::string file = "COV_" + chainName + ".general";
  std::ostringstream os;
  os << "\n";
  os << "param\t\t\t\tmean\tSD\tSE \teff size\tt decorrel \t " << CI << "%CI\n";
  os << "\n";
  os << std::fixed << std::setprecision(4);
  const bool defaultTable = nbparameter == nbMonitoredParamater;
  for (int i = 0; i < nbparameter; i++) {
    const double ess = effectiveSize[i];
    os << i << " " << parameterName[i] << (defaultTable ? CONSTdefaultParameterSpace[i] : std::string("  "));
    os << "\t" << meanparam[i] << "\t" << std::sqrt(variance[i]) << "\t" << std::sqrt(variance[i] / ess) << "\t"
       << ess << "\t" << static_cast<double>(nbsample) / ess << "\t" << CIbuffer[i][0] << "\t" << CIbuffer[i][1]
       << "\n";
  }
  WriteWholeFile(file, os.str(), chainName);
  std::cout << "summary of results in file\t\t" << file << "\n";
}

void Correlation::plotCovariance() {
  if (nbsample <= 0) Fatal(chainName + ": ERROR: in Correlation::plotCovariance, chain size is 0, exit\n");
  const int columns = nbparameter < nbdefaultparam ? nbparameter : nbdefaultparam;
  for (int i = 0; i < columns; i++) RequireFileNamePart(parameterName[i]);
  for (int i = 0; i < columns; i++) {
    const std::string file = "COV_" + chainName + "." + parameterName[i];
    std::ostringstream os;
    for (double c : covparam[i]) os << c << "\n";
    WriteWholeFile(file, os.str(), chainName);
    std::cout << "autodecorelation plot in file\t\t" << file << "\n";
  }
}

void Correlation::drawCATBPlogo() {
  std::cout << "drawCATBPlogo\n";
  if (Nmode > 0 && (idStartCAT < 0 || idStartCATBP < 0))
    Fatal("ERROR in Correlation::drawCATBPlogo: the CAT and CAT+BP columns were not loaded\n");
  for (int m = 0; m < Nmode; m++) {
    std::ostringstream os;
    os << Nnode + 1 << "\n";
    os << "cat" << m << " ";
    for (int k = 0; k < Nstate; k++) os << meanparam[idStartCAT + m * Nstate + k] << " ";
    os << "\n";
    for (int j = 0; j < Nnode; j++) {
      os << "branch" << j << " ";
      for (int k = 0; k < Nstate; k++) os << meanparam[idStartCATBP + (m * Nnode + j) * Nstate + k] << " ";
      os << "\n";
    }
    os << "\n";
    WriteWholeFile("COV_" + chainName + ".catbp" + std::to_string(m), os.str(), chainName);
  }
}

void Correlation::drawDiffRootCATBPlogo(Switch quantitatif) {
  if (Nmode > 0 && idStartCATBP < 0)
    Fatal("ERROR in Correlation::drawDiffRootCATBPlogo: the CAT+BP columns were not loaded\n");
  // The root of a tree of Ntaxa leaves, as the chains of the suite number it.
  const int root = (Nnode + 2) / 2;
  if (Nmode > 0 && root >= Nnode) Fatal("ERROR in Correlation::drawDiffRootCATBPlogo: a tree of one leaf has no root branch\n");
  for (int m = 0; m < Nmode; m++) {
    const auto mean = [&](int j, int k) { return meanparam[idStartCATBP + (m * Nnode + j) * Nstate + k]; };
    std::ostringstream os;
    os << Nnode << "\n";
    for (int j = 0; j < Nnode; j++) {
      std::vector<double> d(Nstate);
      double total = 0;
      for (int k = 0; k < Nstate; k++) {
        d[k] = mean(j, k) - mean(root, k);
        total += std::fabs(d[k]);
      }
      if (quantitatif == No && total != 0)
        for (double& v : d) v /= total;
      os << "branch" << j << " ";
      for (double v : d) os << v << " ";
      os << "\n";
    }
    os << "\n";
    WriteWholeFile("COV_" + chainName + ".diffROOTcatbp" + std::to_string(m), os.str(), chainName);
  }
}
