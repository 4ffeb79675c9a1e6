#ifndef GAMMACATEGORIES_H
#define GAMMACATEGORIES_H

// Discretised gamma law of rates across sites: K categories of equal probability,
// each represented by the mean rate of the law inside it. The four numerical
// routines are the published ones (incomplete gamma ratio AS 239, Stirling's
// log-gamma of ACM 291, chi-square percentage points AS 91, normal percentage
// points AS 70); the model state exposes them as its own operations.
namespace gammacat {

// Regularised lower incomplete gamma ratio P(alpha, x), given ln Gamma(alpha).
// 0 for x = 0; -1 for x < 0 or alpha <= 0.
double IncompleteGamma(double x, double alpha, double lnGammaAlpha);

// ln Gamma(alpha) for alpha > 0.
double LnGamma(double alpha);

// prob-quantile of the chi-square law with v degrees of freedom; -1 on error.
double PointChi2(double prob, double v);

// prob-quantile of the standard normal law; -9999 on error.
double PointNormal(double prob);

// Fills rates[0..ncat-1] with the category means of the gamma law of shape and
// rate `shape` (mean 1). The rates increase and average to 1 by construction.
void DiscreteGammaRates(double* rates, int ncat, double shape);

}  // namespace gammacat

#endif
