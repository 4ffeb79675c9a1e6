/*
 * Keeps an n by n matrix in one zeroed row-major block plus a table of pointers to its rows, so
 * routines expecting a double** can work on it in place.
 */
#ifndef SUPPORT_TEST_MATRIXHELPERS_H
#define SUPPORT_TEST_MATRIXHELPERS_H

// A square matrix with row pointers, as the linear-algebra routines take it.

#include <vector>

class Square {
 public:
  explicit Square(int n) : n_(n), data_(static_cast<size_t>(n) * n, 0.0), rows_(n) {
    for (int i = 0; i < n; i++) rows_[i] = data_.data() + static_cast<size_t>(i) * n;
  }
  // Delegates first so that rows_ points into the new block; copied pointers would still aim at
  // the source's data.
  Square(const Square& from) : Square(from.n_) { data_ = from.data_; }
  Square& operator=(const Square&) = delete;

  double** rows() { return rows_.data(); }
  double* operator[](int i) { return rows_[i]; }
  const double* operator[](int i) const { return rows_[i]; }
  int size() const { return n_; }

 private:
  int n_;
  std::vector<double> data_;
  std::vector<double*> rows_;
};

#endif
