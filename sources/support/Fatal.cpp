/*
 * Both functions stop through exit, so handlers registered with atexit still run.
 */
#include "Fatal.h"

#include <cstdlib>
#include <iostream>

void Fatal(const std::string& message) {
  std::cerr << message;
  std::cerr.flush();
  std::exit(1);
}

void FatalExit() {
  std::cerr.flush();
  std::exit(1);
}
