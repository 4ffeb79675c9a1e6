#ifndef SAMPLED_MAPPING_STORE_H
#define SAMPLED_MAPPING_STORE_H

// The sampled-mapping store of a model state: one substitution history for
// every site, and the density buffers that the mapped moves keep current. The
// store owns every table it holds; a table is emptied by its own clear and
// freed with the store, so no caller ever frees a row or a cell of it.
//
// Each table reads as the raw view that the history operations take (T**,
// T***), and as nullptr while it is absent, so `q.MAPPnbSub[node][site]` and
// `q.MAPPnbSub == nullptr` read as they always did.
//
// Layouts (the ones the handed-out buffers of Quorvane.h also follow):
//   MAPPnodeState, MAPPnbSub     [Nnode][Nsite], one block
//   MAPPabscSub, MAPPstateSub    [Nnode][Nsite] cells, each null (no events)
//                                or its own `new T[count]`; whoever replaces a
//                                present cell frees it first
//   FULLmappSiteAndBPProba       [BPslotNumber][Nsite], one block; a breakpoint
//                                death permutes its row pointers
//   FULLmappSiteProba, FULLmappBPbeforeRootProba [Nsite]; FULLmappBPProba
//                                [BPslotNumber]: views into the store's vectors
//   FULLmappSubCount             [BPslotNumber] slots, slot k null or Nsite
//                                rows, row s `new int[ZipSize[s]]`

#include <cstddef>
#include <utility>
#include <vector>

#include "QuorvStream.h"

namespace store {

// rows x cols values of T, zero-filled, in one block; absent while empty.
template <class T>
class BlockTable {
 public:
  void assign(int rows, int cols) {
    cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), T());
    rowPtr.resize(rows);
    for (int i = 0; i < rows; i++) rowPtr[i] = cells.data() + static_cast<std::size_t>(i) * cols;
  }
  void fill(T value) {
    for (T& c : cells) c = value;
  }
  void clear() {
    std::vector<T>().swap(cells);
    std::vector<T*>().swap(rowPtr);
  }
  // Shallow constness, as a T** member had: a const state still reads and
  // writes the values through the view.
  operator T**() const { return rowPtr.empty() ? nullptr : const_cast<T**>(rowPtr.data()); }

 private:
  std::vector<T> cells;
  std::vector<T*> rowPtr;
};

// rows x cols cells of events, each null or an owned `new T[count]`.
template <class T>
class EventCells {
 public:
  EventCells() = default;
  EventCells(const EventCells&) = delete;
  EventCells& operator=(const EventCells&) = delete;
  ~EventCells() { clear(); }

  void assign(int rows, int cols) {
    clear();
    cellPtr.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), nullptr);
    rowPtr.resize(rows);
    for (int i = 0; i < rows; i++) rowPtr[i] = cellPtr.data() + static_cast<std::size_t>(i) * cols;
  }
  void clear() {
    for (T* cell : cellPtr) delete[] cell;
    std::vector<T*>().swap(cellPtr);
    std::vector<T**>().swap(rowPtr);
  }
  operator T***() const { return rowPtr.empty() ? nullptr : const_cast<T***>(rowPtr.data()); }

 private:
  std::vector<T*> cellPtr;
  std::vector<T**> rowPtr;
};

// The per-area event counts: slots of Nsite rows of ragged length, in the
// layout that Quorvane::createFULLmappSubCount hands out, so that a table made
// there can be taken over.
class AreaCounts {
 public:
  AreaCounts() = default;
  AreaCounts(const AreaCounts&) = delete;
  AreaCounts& operator=(const AreaCounts&) = delete;
  ~AreaCounts() { reset(); }

  // Releases the held table, then holds `table` (rows per slot: `rows`), whose
  // memory is now the store's: the caller forgets it.
  void adopt(int*** table, int rows);
  void reset();
  // Slots 0..last present (the table made when absent) and zero-filled; row s
  // of a slot holds rowLengths[s] counts, rows in all.
  void zeroSlots(int last, const int* rowLengths, int rows);
  // The same for slot k alone; returns its rows.
  int** zeroSlot(int k, const int* rowLengths, int rows);
  // Slots above `last` released.
  void releaseSlotsAbove(int last);
  // Slot d is released, slots d+1..last move down by one, slot last is null.
  void removeSlot(int d, int last);
  operator int***() const { return table; }

 private:
  int*** table = nullptr;
  int rows = 0;
};

}  // namespace store

class SampledMappingStore {
 public:
  SampledMappingStore() = default;
  SampledMappingStore(const SampledMappingStore&) = delete;
  SampledMappingStore& operator=(const SampledMappingStore&) = delete;

  Switch isInitFULLmapp = No;   // a whole history is held
  double lastProbaMapping = -1;  // minus its log-density
  store::BlockTable<int> MAPPnbSub;
  store::EventCells<double> MAPPabscSub;
  store::EventCells<int> MAPPstateSub;
  store::BlockTable<double> MAPPnodeState;

  store::BlockTable<double> FULLmappSiteAndBPProba;
  double* FULLmappSiteProba = nullptr;
  double* FULLmappBPProba = nullptr;
  double* FULLmappBPbeforeRootProba = nullptr;
  store::AreaCounts FULLmappSubCount;

  // The event tables, all cells absent (any held before are released).
  void makeHistoryTables(int nnode, int nsite);
  void releaseHistoryTables();
  // The four density buffers, zero-filled, and their release (the counts are
  // not touched by either).
  void makeDensityBuffers(int nsite, int slots);
  void releaseDensityBuffers();
  bool holdsDensityBuffers() const { return FULLmappSiteProba != nullptr; }
  // Breakpoint slot d leaves the area-indexed buffers: rows d+1..last of the
  // per-area tables move down by one (the row of d goes to last) and slot d of
  // the counts is released.
  void closeAreaGap(int d, int last);

 private:
  std::vector<double> siteProba;
  std::vector<double> areaProba;
  std::vector<double> rootProba;
};

#endif
