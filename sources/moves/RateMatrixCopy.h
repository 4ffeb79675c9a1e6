#ifndef RATEMATRIXCOPY_H
#define RATEMATRIXCOPY_H

// The copy of a rate matrix between a state and its backup after a step that
// changed generators only.

class SubMatrix;

namespace moves {

// Makes `to` equal to `from` as SubMatrix::Copy does. When both eigen systems
// are stale (a proposal that rebuilt the generators leaves them so), only the
// generator and the arrays it is built from are copied: a stale decomposition
// is never read, its first reader rebuilds it from the generator alone.
void CopyRateMatrix(SubMatrix& to, const SubMatrix& from);

}  // namespace moves

#endif
