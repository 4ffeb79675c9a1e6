#ifndef LIKELIHOODFORMS_H
#define LIKELIHOODFORMS_H

// The model forms of a site energy and the one table that maps the run
// settings to them. Both ways of computing the likelihood read it: the site
// energies (SiteLogSampling) and the block forms that compute every site but
// the last (BatchLikelihood.cpp), so that a setting selects the same engine
// on both.
//
// A row applies when every setting it names has the value given (Any: not
// read), the rates-across-sites weight is 1 and, for the reference breakpoint
// forms, the topology weight is 0. Any other mix of settings (a weight
// strictly between 0 and 1, uniform rates, the second tree) is a Blend: the
// switch tree of model weights computes it.

#include "MCParameters.h"

enum class LikelihoodForm {
  Blend,
  RefPoisson,    // F81 with the reference composition on the node tree
  RefMatrix,     // the reference matrix on the node tree
  RefPoissonBP,  // F81 segments with breakpoints
  RefMatrixBP,   // per-breakpoint matrices
  ModeZip,       // CAT on each site's compressed alphabet
  ModeBPzip,     // CAT x BP on each site's compressed alphabet
  ModeMatrix     // one matrix per CAT mode
};

struct LikelihoodFormRow {
  static constexpr int Any = -1;
  int refFastCompute;    // Yes, No or Any
  int modeFastCompute;   // Yes, No or Any
  int subModelSwitch;    // 0, 1 or Any
  int bpiModelSwitch;    // 0, 1 or Any
  bool secondTreeMixes;  // the topology weight takes part (it must then be 0)
  LikelihoodForm form;
  const char* name;
};

// The rows, in the order they are tried.
extern const LikelihoodFormRow kLikelihoodForms[7];

// The form the settings select, or Blend.
LikelihoodForm LikelihoodFormOf(const MCParameters& p);

const char* LikelihoodFormName(LikelihoodForm form);

#endif
