/*
 * Ends a run on error, or checks at its end that output through both cout and C stdio really got
 * out.
 */
#include "ConverterStop.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

void stopWith(const std::string& message) {
  std::cout.flush();
  std::cerr << message;
  std::cerr.flush();
  std::exit(1);
}

void finishStandardOutput() {
  std::cout.flush();
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout;
  if (failed) stopWith("ERROR: cannot write to standard output\n");
}
