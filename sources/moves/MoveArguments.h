#ifndef MOVEARGUMENTS_H
#define MOVEARGUMENTS_H

#include "QuorvStream.h"

class Quorvane;

namespace moves {

// Refuses, before the move runs, a schedule entry whose values cannot make a
// move that ends: a tuning value that is not finite, or 0 (or negative) where
// it is a concentration or divides a step, and a count outside the range the
// move draws from. The message names the move and the value.
void CheckMoveArguments(const Quorvane& state, MoveType type, double delta, int N);

}  // namespace moves

#endif
