#ifndef CHRONO_H
#define CHRONO_H

#include <ctime>

// Wall-clock timer with a resolution of one second, used for the cost
// figures of the diagnostic timing files. Owners call Reset before the first
// Start; a new timer already reads zero so that a forgotten Reset is harmless.
class Chrono {
 public:
  std::time_t nano1 = 0;  // time of the last Start, whole seconds
  std::time_t nano2 = 0;  // time of the last Stop, whole seconds
  double TotalTime = 0;   // accumulated seconds
  int N = 0;              // a count advanced by the owner, usually once per timed operation

  void Reset() {
    TotalTime = 0;
    N = 0;
  }
  void Start() { nano1 = std::time(nullptr); }
  void Stop() {
    nano2 = std::time(nullptr);
    TotalTime += static_cast<double>(nano2 - nano1);
  }
  Chrono& operator++() {
    N++;
    return *this;
  }
  double GetTime() const { return TotalTime; }
  // Floating-point division: with no count it gives a non-number, which the
  // timing writers avoid by counting first.
  double GetTimePerCount() const { return TotalTime / N; }
  int GetCount() const { return N; }
};

#endif
