#include "ConverterStop.h"

#include <cstdlib>
#include <iostream>

void stopWith(const std::string& message) {
  std::cout.flush();
  std::cerr << message;
  std::cerr.flush();
  std::exit(1);
}
