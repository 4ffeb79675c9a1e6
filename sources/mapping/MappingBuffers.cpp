// Buffers that a model state hands out for ancestral states and substitution
// histories, and the operations that release them. The layouts are written
// down once, next to their declarations in Quorvane.h (ancestral operations).
//
// Rectangular numeric buffers are one block with row pointers into it, so a
// release never needs the sizes the buffer was made with; the event tables
// keep one array per cell because every cell has its own length.

#include <cmath>
#include <cstddef>
#include <string>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SubMatrix.h"

namespace {

// rows x cols entries of T, value-initialised (zero), as one block.
template <class T>
T** NewBlockTable(int rows, int cols) {
  T** table = new T*[rows];
  T* block = new T[static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)]();
  for (int i = 0; i < rows; i++) table[i] = block + static_cast<std::size_t>(i) * cols;
  return table;
}

template <class T>
void DeleteBlockTable(T** table) {
  if (!table) return;
  delete[] table[0];
  delete[] table;
}

// rows x cols cells, every one absent.
template <class T>
T*** NewCellTable(int rows, int cols) {
  T*** table = new T**[rows];
  for (int i = 0; i < rows; i++) table[i] = new T*[cols]();
  return table;
}

template <class T>
void DeleteCellTable(T*** table, int rows, int cols) {
  if (!table) return;
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < cols; j++) delete[] table[i][j];
    delete[] table[i];
  }
  delete[] table;
}

}  // namespace

void Quorvane::resetMornavalNodeBuffer(double** buf) {
  for (int n = 0; n < Nnode; n++) {
    for (int s = 0; s < Nsite; s++) buf[n][s] = 0;
  }
}

double** Quorvane::newMornavalBPbuffer() {
  if (nbBP == 0) return nullptr;
  return NewBlockTable<double>(nbBP, Nsite);
}

void Quorvane::deleteMornavalBPbuffer(double** buf) { DeleteBlockTable(buf); }

int** Quorvane::mornavalNodeBufferAsInt(double** buf) {
  int** out = NewBlockTable<int>(Nnode, Nsite);
  for (int n = 0; n < Nnode; n++) {
    for (int s = 0; s < Nsite; s++) out[n][s] = static_cast<int>(std::trunc(buf[n][s]));
  }
  return out;
}

void Quorvane::deleteMornavalNodeBufferAsInt(int** buf) { DeleteBlockTable(buf); }

int** Quorvane::newFULLmappingNBsub() { return NewBlockTable<int>(Nnode, Nsite); }

int*** Quorvane::newFULLmappingState() { return NewCellTable<int>(Nnode, Nsite); }

double*** Quorvane::newFULLmappingAbsc() { return NewCellTable<double>(Nnode, Nsite); }

void Quorvane::deleteFULLmappingNBsub(int** nbSub) { DeleteBlockTable(nbSub); }

void Quorvane::deleteFULLmappingState(int*** stateSub) { DeleteCellTable(stateSub, Nnode, Nsite); }

void Quorvane::deleteFULLmappingAbsc(double*** abscSub) { DeleteCellTable(abscSub, Nnode, Nsite); }

int*** Quorvane::createFULLmappSubCount() {
  int*** table = new int**[BPslotNumber]();
  for (int k = 0; k <= nbBP; k++) {
    table[k] = new int*[Nsite];
    for (int s = 0; s < Nsite; s++) table[k][s] = new int[mParam->ZipSize[s]];
  }
  return table;
}

void Quorvane::deleteFULLmappSubCount(int*** subCount) {
  store::AreaCounts released;  // the store's release, for the same layout
  released.adopt(subCount, Nsite);
}

void Quorvane::setMatrixAllBP() {
  for (int k = 0; k < MAXBP; k++) {
    if (!allBP[k] || !allBP[k]->submatrix) {
      Fatal("error in Quorvane::setMatrixAllBP: breakpoint slot " + std::to_string(k) +
            " holds no breakpoint with its own matrix\n");
    }
    allBP[k]->submatrix->PlugRelativeRates(RefRR.data());
    allBP[k]->submatrix->PlugStationaries(allBP[k]->stationary.data());
  }
}
