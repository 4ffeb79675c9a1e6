#ifndef MOVETYPES_H
#define MOVETYPES_H

// The move types of the schedule, one row each: the name init files write,
// the value records hold, the move that runs, what its tuning value and count
// must be, whether it runs on the second tree too under the topology switch,
// and whether it works on a sampled history. The schedule reader, the schedule
// walk and the dispatcher read this table and nothing else.

#include <iosfwd>
#include <string>

#include "QuorvStream.h"

class Quorvane;
class otstream;

// What a move does with its tuning value: unused; any finite value (it scales
// a symmetric step, 0 proposes the state itself); a positive, finite value
// (a concentration or a divisor); or the value of a breakpoint birth, whose
// new composition must be drawn (positive under a Markov order above 0).
enum class TuningRule { Unused, Finite, Positive, BirthConcentration };

// What a move does with its count: unused; a number of sites (1 to the
// alignment's); a number of composition entries (2 to the alphabet's; unused
// by the GC-ratio form of the breakpoint compositions); a number of
// exchangeabilities (1 to the model's).
enum class CountRule { Unused, Sites, CompositionEntries, Exchangeabilities };

struct MoveTypeRow {
  MoveType type;
  const char* name;
  // The move, run on `working` with `backup` as its backup; nullptr for the
  // back entry, which is not a move.
  double (*run)(Quorvane& working, double delta, int N, Quorvane* backup);
  TuningRule tuning;
  CountRule count;
  bool bothTrees;
  bool mapped;
};

// The row of a move type (0 to ConstMoveTypeNumber - 1).
const MoveTypeRow& MoveTypeRowOf(MoveType type);

// The move type an init file names, or ConstMoveTypeNumber for none.
int MoveTypeNamed(const std::string& name);

// Why the row's move cannot run with these values on this state ("" when it
// can), in words that name the value and the rule.
std::string MoveValueRefusal(const MoveTypeRow& row, const Quorvane& state, double delta, int N);

// Text dumps: the name of a move type; nothing for a value outside the table
// (an otstream then keeps its pending separator).
otstream& operator<<(otstream& os, MoveType m);
std::ostream& operator<<(std::ostream& os, MoveType m);

#endif
