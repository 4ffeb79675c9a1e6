// The rate matrix built on a chain's run parameters: it takes the number of
// states of the alignment and whether matrices are normalised to rate 1.

#include "MCParameters.h"
#include "SubMatrix.h"

SubMatrix::SubMatrix(MCParameters* p) : SubMatrix(p->Nstate, p->Normalise) { mParam = p; }
