#ifndef CHAINPARTIALS_H
#define CHAINPARTIALS_H

class MCParameters;

// Partial updates for a chain (KeptPartials.h): both states keep their
// internal nodes' vectors from one evaluation to the next, so that a move
// changing one branch or one subtree recomputes only the path to the root.
// Forms that the keeping does not apply to (CAT without breakpoints, no
// categories, blends) ignore it and hold nothing. A state whose vectors would
// take more than kKeptPartialsBudget bytes goes without: the chain then runs
// as it would without keeping, only slower.
constexpr double kKeptPartialsBudget = 512.0 * 1024 * 1024;

// Turns keeping on for both states of p (those that exist).
void KeepChainPartials(MCParameters& p);

#endif
