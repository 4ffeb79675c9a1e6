/*
 * Turns the run settings into one likelihood form by scanning a constant table for the first row
 * whose conditions all hold. Settings that fit no row fall through to Blend, which has no row of
 * its own, so its name is supplied separately.
 */
#include "LikelihoodForms.h"

namespace {
constexpr int Any = LikelihoodFormRow::Any;
}

// No two rows accept the same settings, so their order matters only if an overlapping row is
// added.
const LikelihoodFormRow kLikelihoodForms[7] = {
    {Yes, Any, 0, 1, true, LikelihoodForm::RefPoissonBP, "reference F81 with breakpoints"},
    {No, Any, 0, 1, true, LikelihoodForm::RefMatrixBP, "reference matrix with breakpoints"},
    {Yes, Any, 0, 0, false, LikelihoodForm::RefPoisson, "reference F81"},
    {No, Any, 0, 0, false, LikelihoodForm::RefMatrix, "reference matrix"},
    {Any, Yes, 1, 1, false, LikelihoodForm::ModeBPzip, "compressed CAT x BP"},
    {Any, Yes, 1, 0, false, LikelihoodForm::ModeZip, "compressed CAT"},
    {Any, No, 1, Any, false, LikelihoodForm::ModeMatrix, "CAT matrices"},
};

namespace {

bool Matches(int wanted, int value) { return wanted == Any || wanted == value; }

// A weight as one of the row values 0 and 1, or -2 when it is neither.
int WeightValue(double w) { return w == 0 ? 0 : w == 1 ? 1 : -2; }

}  // namespace

LikelihoodForm LikelihoodFormOf(const MCParameters& p) {
  if (p.RASModelSwitch != 1) return LikelihoodForm::Blend;
  for (const LikelihoodFormRow& row : kLikelihoodForms) {
    // A weight of 0.5 becomes -2, distinct from Any (-1), so it matches only rows that leave that
    // weight unread. Every row names a substitution weight, so a fractional one always gives
    // Blend.
    if (Matches(row.refFastCompute, p.RefFastCompute) &&
        Matches(row.modeFastCompute, p.ModeFastCompute) &&
        Matches(row.subModelSwitch, WeightValue(p.SUBModelSwitch)) &&
        Matches(row.bpiModelSwitch, WeightValue(p.BPIModelSwitch)) &&
        (!row.secondTreeMixes || p.TOPOModelSwitch == 0)) {
      return row.form;
    }
  }
  return LikelihoodForm::Blend;
}

const char* LikelihoodFormName(LikelihoodForm form) {
  for (const LikelihoodFormRow& row : kLikelihoodForms)
    if (row.form == form) return row.name;
  return "blend of model weights";
}
