#include "ProgramSeed.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "Fatal.h"
#include "Random.h"

void SeedChainProgram() {
  const char* text = std::getenv("QUORVANE_SEED");
  if (text == nullptr || *text == '\0') {
    Random seeder(-1);
    return;
  }
  char* end = nullptr;
  errno = 0;
  const long seed = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || seed < INT_MIN || seed > INT_MAX) {
    Fatal(std::string("error : QUORVANE_SEED holds \"") + text +
          "\", which is not an integer seed\n");
  }
  Random seeder(static_cast<int>(seed));
}
