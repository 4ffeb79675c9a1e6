#ifndef ANCESTRALROWCACHE_H
#define ANCESTRALROWCACHE_H

// Transition rows of a sampler call, each computed once. Under a rate category
// every site of the category crosses a branch segment in the same time, so the
// row P(x -> .) of a segment, category and start state x is the same at each of
// them; it is formed at its first use by the sampler's own function and read
// back after, together with the logarithms of its entries taken so far. A
// (segment, category) pair remembers the time its rows were formed for and
// forgets them when asked for another one (a site with a rate of its own).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ancestral {

class TransitionRows {
 public:
  // slots: segments (any dense numbering); categories: rate categories (at least 1).
  TransitionRows(int slots, int categories, int states)
      : n(states),
        ncat(categories < 1 ? 1 : categories),
        time(static_cast<std::size_t>(slots) * ncat, std::nan("")),
        formed(time.size() * states, 0),
        rows(formed.size() * states),
        logs(rows.size()),
        logged(rows.size(), 0) {}

  // The row of start state x for segment `slot` at category k over time mu;
  // form(p) fills p with it when it is not held.
  template <class Form>
  const double* Row(int slot, int k, int x, double mu, Form form) {
    const std::size_t pair = static_cast<std::size_t>(slot) * ncat + k;
    if (!(time[pair] == mu)) {
      time[pair] = mu;
      std::fill(formed.begin() + pair * n, formed.begin() + (pair + 1) * n, 0);
      std::fill(logged.begin() + pair * n * n, logged.begin() + (pair + 1) * n * n, 0);
    }
    const std::size_t at = pair * n + x;
    double* row = rows.data() + at * n;
    if (!formed[at]) {
      form(row);
      formed[at] = 1;
    }
    current = at;
    return row;
  }

  // std::log of entry y of the row last returned.
  double LogOf(int y) {
    const std::size_t at = current * n + y;
    if (!logged[at]) {
      logs[at] = std::log(rows[at]);
      logged[at] = 1;
    }
    return logs[at];
  }

 private:
  int n;
  int ncat;
  std::vector<double> time;
  std::vector<char> formed;
  std::vector<double> rows;
  std::vector<double> logs;
  std::vector<char> logged;
  std::size_t current = 0;
};

}  // namespace ancestral

#endif
