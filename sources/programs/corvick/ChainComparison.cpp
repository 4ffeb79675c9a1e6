#include "ChainComparison.h"

#include <cmath>
#include <sstream>

#include "Correlation.h"
#include "DurableFile.h"
#include "Fatal.h"
#include "RoundingEquality.h"

std::string ConvergenceTableName(const std::string& file1, const std::string& file2, double K) {
  std::ostringstream name;
  name << "COMP_" << file1 << "_" << file2 << ".convergence";
  if (K == -1)
    name << "AllSE";
  else
    name << K << "SE";
  return name.str();
}

namespace {

// Overlap of [l1, u1] and [l2, u2] in percent of their union's span.
double IntervalOverlap(double l1, double u1, double l2, double u2) {
  const double lo = std::fmin(l1, l2);
  const double LO = std::fmax(l1, l2);
  const double hi = std::fmin(u1, u2);
  const double HI = std::fmax(u1, u2);
  if (LO > hi) return 0;
  if (HI - lo != 0) return 100 * (hi - LO) / (HI - lo);
  return 100;
}

}  // namespace

std::string ConvergenceLine(const ColumnSummary& a, const ColumnSummary& b, double K) {
  const double d = std::fabs(a.mean - b.mean);
  // Relative to the larger mean in absolute value: a mean of 0, or two means of
  // opposite signs, never divide by 0 or give a negative percentage.
  const double scale = std::fmax(std::fabs(a.mean), std::fabs(b.mean));
  const double relative = scale == 0 ? 0 : 100 * d / scale;
  double se1 = std::sqrt(a.variance / a.effectiveSize);
  double se2 = std::sqrt(b.variance / b.effectiveSize);
  const double threshold = K == -1 ? 3 : K;
  // Means equal to rounding agree whatever the standard errors: two constant
  // columns (standard errors 0) that differ in their last bits have converged.
  const bool converged = EqualToRounding(a.mean, b.mean) || !(d > threshold * se2 || d > threshold * se1);
  double r1 = se1 / std::sqrt(a.variance);
  double r2 = se2 / std::sqrt(b.variance);
  if (se1 == 0) {
    se1 = 1;
    r1 = 0;
  }
  if (se2 == 0) {
    se2 = 1;
    r2 = 0;
  }
  std::ostringstream os;
  os << (converged ? "Yes" : "No") << "\t" << a.name << "\t" << d << "\t" << relative << "%\t(" << d / se1 << ","
     << d / se2 << "*se) (SE/SD " << r1 << "," << r2 << " ) " << IntervalOverlap(a.lower, a.upper, b.lower, b.upper)
     << "\n";
  return os.str();
}

namespace {
ColumnSummary SummaryOf(const Correlation& c, int i) {
  return {c.getParameterName(i), c.getMean(i), c.getVariance(i), c.getEffectiveSize(i), c.getInfCI(i), c.getSupCI(i)};
}
}  // namespace

std::string compareChainsConvergence(const Correlation& first, const Correlation& second, const std::string& file1,
                                     const std::string& file2, double K) {
  if (first.getNbParameter() != second.getNbParameter())
    Fatal("ERROR in corvick compareChainsConvergence(), the two chain have not the same dimensionality\n");
  const std::string file = ConvergenceTableName(file1, file2, K);
  std::ostringstream table;
  table << "converged\tname\tabsolute_diff\trelative_diff\t(diff*SE)\t(SE/SD)\t 95%CI_overlap\n";
  for (int i = 0; i < first.getNbParameter(); i++) {
    if (first.getParameterName(i) != second.getParameterName(i))
      Fatal("ERROR in corvick compareChainsConvergence(), parameter " + std::to_string(i) +
            "are not identical in the two chains\n");
    table << ConvergenceLine(SummaryOf(first, i), SummaryOf(second, i), K);
  }
  files::WriteOutputFile(file, table.str(), files::ChainInputs({file1, file2}));
  return file;
}
