/*
 * Carries vectors across branches from an eigendecomposition, building a transition matrix only
 * when the same branch is asked for again within a pass. EigenStep and EigenLeafStep both ask
 * Matrix first and fall back on the direct eigen product when it returns null. Entries are held
 * per slot and category; Survival shares them but does not depend on passes.
 */
#include "TransitionCache.h"

#include <cmath>
#include <cstddef>

#include "PruningKernels.h"

void TransitionCache::Configure(int slots, int categories, int states) {
  if (categories < 1) categories = 1;
  if (slots == nslots && categories == ncat && states == nstate) return;
  nslots = slots;
  ncat = categories;
  nstate = states;
  category = 0;
  const std::size_t count = static_cast<std::size_t>(nslots) * static_cast<std::size_t>(ncat);
  entries.assign(count, Entry());
  matrices.assign(count * static_cast<std::size_t>(nstate) * static_cast<std::size_t>(nstate), 0);
  scratch.assign(nstate, 0);
}

// Passes nest: only the outermost entry starts a new pass number, which makes all earlier matrices
// stale without clearing them.
void TransitionCache::EnterPass() {
  if (depth == 0) pass++;
  depth++;
}

void TransitionCache::LeavePass() {
  if (depth > 0) depth--;
}

TransitionCache::Entry* TransitionCache::Find(int slot) {
  if (slot < 0 || slot >= nslots) return nullptr;
  // Categories of a slot are adjacent: with ncat 4, slot 2 and category 3 give entry 11.
  return &entries[static_cast<std::size_t>(slot) * ncat + category];
}

const double* TransitionCache::Matrix(int slot, const double* u, const double* invu,
                                      const double* v, double time) {
  if (depth == 0) return nullptr;
  Entry* entry = Find(slot);
  if (entry == nullptr) return nullptr;
  const std::size_t index = static_cast<std::size_t>(entry - entries.data());
  double* P = matrices.data() + index * static_cast<std::size_t>(nstate) * nstate;
  // The first request only records its key and returns null, the second builds P, later ones reuse
  // it. Only the address of u is compared, so u, invu and v must keep their contents during a
  // pass.
  if (entry->pass == pass && entry->u == u && entry->time == time) {
    if (entry->uses == 1) {
      kernels::EigenTransition(P, u, invu, v, time, nstate, scratch.data());
      entry->uses = 2;
    }
    return P;
  }
  entry->pass = pass;
  entry->u = u;
  entry->time = time;
  entry->uses = 1;
  return nullptr;
}

void TransitionCache::EigenStep(double* top, const double* bottom, int slot, const double* u,
                                const double* invu, const double* v, double time) {
  const double* P = Matrix(slot, u, invu, v, time);
  if (P != nullptr && P != top) {
    kernels::ApplyTransition(top, P, bottom, nstate);
  } else {
    if (static_cast<int>(scratch.size()) < nstate) scratch.assign(nstate, 0);
    kernels::EigenPropagate(top, bottom, u, invu, v, time, nstate, scratch.data());
  }
}

void TransitionCache::EigenLeafStep(double* top, int state, int slot, const double* u,
                                    const double* invu, const double* v, double time) {
  // An unknown state fits every outcome, whose probabilities sum to 1; the cache is not consulted,
  // so no use is counted.
  if (state < 0) {
    for (int i = 0; i < nstate; i++) top[i] = 1;
    return;
  }
  const double* P = Matrix(slot, u, invu, v, time);
  if (P != nullptr) {
    kernels::ApplyTransitionLeaf(top, P, state, nstate);
    return;
  }
  // Direct form: the bottom vector is the indicator of the state, so the first
  // product reduces to row `state` of u.
  const int n = nstate;
  for (int m = 0; m < n; m++) scratch[m] = std::exp(v[m] * time) * u[state * n + m];
  for (int i = 0; i < n; i++) {
    double sum = 0;
    for (int m = 0; m < n; m++) sum += scratch[m] * invu[m * n + i];
    top[i] = sum;
  }
}

double TransitionCache::Survival(int slot, double time) {
  Entry* entry = Find(slot);
  if (entry == nullptr) return std::exp(-time);
  // The value depends on time alone, so it stays good across passes.
  if (!entry->hasSurvival || entry->survivalTime != time) {
    entry->hasSurvival = true;
    entry->survivalTime = time;
    entry->survival = std::exp(-time);
  }
  return entry->survival;
}
