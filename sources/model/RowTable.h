#ifndef ROWTABLE_H
#define ROWTABLE_H

#include <cstddef>
#include <vector>

// A table of rows held in one contiguous block, read through row pointers so
// that `table[i][j]` and a classic `T**` view (`rows()`) both work. Rows may
// have different lengths (a ragged table, e.g. one compressed alphabet per site).
// An empty table stands for an absent array. Move-only: the row pointers point
// into the table's own block, which a move hands over unchanged.
template <class T>
class RowTable {
 public:
  RowTable() = default;
  RowTable(int nrows, int ncols, T fill = T()) { assign(nrows, ncols, fill); }
  RowTable(const RowTable&) = delete;
  RowTable& operator=(const RowTable&) = delete;
  RowTable(RowTable&&) noexcept = default;
  RowTable& operator=(RowTable&&) noexcept = default;

  // nrows rows of ncols entries each, all set to fill.
  void assign(int nrows, int ncols, T fill = T()) {
    cells.assign(static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols), fill);
    rowPtr.resize(nrows);
    lengths.assign(nrows, ncols);
    for (int i = 0; i < nrows; i++) rowPtr[i] = cells.data() + static_cast<std::size_t>(i) * ncols;
  }

  // one row per entry of rowLengths, each of that many entries, all set to fill.
  void assignRagged(const int* rowLengths, int nrows, T fill = T()) {
    std::size_t total = 0;
    for (int i = 0; i < nrows; i++) total += static_cast<std::size_t>(rowLengths[i]);
    cells.assign(total, fill);
    rowPtr.resize(nrows);
    lengths.assign(rowLengths, rowLengths + nrows);
    std::size_t offset = 0;
    for (int i = 0; i < nrows; i++) {
      rowPtr[i] = cells.data() + offset;
      offset += static_cast<std::size_t>(rowLengths[i]);
    }
  }

  void clear() {
    std::vector<T>().swap(cells);
    std::vector<T*>().swap(rowPtr);
    std::vector<int>().swap(lengths);
  }

  bool empty() const { return rowPtr.empty(); }
  int size() const { return static_cast<int>(rowPtr.size()); }
  int rowLength(int i) const { return lengths[i]; }

  T* operator[](int i) { return rowPtr[i]; }
  const T* operator[](int i) const { return rowPtr[i]; }
  T** rows() { return rowPtr.data(); }

  void fill(T value) {
    for (auto& c : cells) c = value;
  }

 private:
  std::vector<T> cells;
  std::vector<T*> rowPtr;
  std::vector<int> lengths;
};

#endif
