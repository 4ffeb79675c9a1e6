/*
 * Resolves a state's three settings to a history form by testing them against an ordered table,
 * top down.
 */
#include "MappingForms.h"

#include "MCParameters.h"
#include "Quorvane.h"

namespace {
constexpr int Any = MappingFormRow::Any;

bool Matches(int wanted, int value) { return wanted == Any || wanted == value; }
}  // namespace

// Order is priority: with IsInitMatrixBP and ModeFastCompute both Yes, Matrix wins over ZipCATBP.
// The all-Any row matches every state, so rows placed after it would never be chosen.
const MappingFormRow kMappingForms[4] = {
    {Yes, Any, Any, MappingForm::Matrix, true, false, "breakpoint matrices"},
    {Any, Yes, Any, MappingForm::ZipCATBP, true, true, "compressed CAT x BP"},
    {Any, Any, Yes, MappingForm::PoissonBP, false, false, "Poisson process with breakpoints"},
    {Any, Any, Any, MappingForm::Poisson, false, false, "Poisson process"},
};

const MappingFormRow& MappingFormRowOf(const Quorvane& q) {
  for (const MappingFormRow& row : kMappingForms) {
    if (Matches(row.matrixBP, q.IsInitMatrixBP) && Matches(row.modeFastCompute, q.mParam->ModeFastCompute) &&
        Matches(row.bpModel, q.mParam->BPmodel)) {
      return row;
    }
  }
  // Not reached while the last row is all Any.
  return kMappingForms[3];
}
