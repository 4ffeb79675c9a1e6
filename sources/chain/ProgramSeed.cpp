#include "ProgramSeed.h"

#include <unistd.h>
#if __has_include(<sys/random.h>)
#include <sys/random.h>
#define QUORV_HAS_GETRANDOM 1
#endif

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fatal.h"
#include "Random.h"

namespace {

// The SplitMix64 finaliser: every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Eight bytes from getrandom (where the C library has it), else from
// /dev/urandom; false when neither gives them (the seed then rests on the
// process and the time alone).
bool SystemEntropy(std::uint64_t& value) {
#ifdef QUORV_HAS_GETRANDOM
  ssize_t got = -1;
  do {
    got = getrandom(&value, sizeof value, GRND_NONBLOCK);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof value)) return true;
#endif
  std::FILE* source = std::fopen("/dev/urandom", "rb");
  if (source == nullptr) return false;
  const bool read = std::fread(&value, sizeof value, 1, source) == 1;
  std::fclose(source);
  return read;
}

std::uint64_t FreshSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t seed = Mix(static_cast<std::uint64_t>(getpid()) + 0x9e3779b97f4a7c15ULL);
  seed = Mix(seed ^ static_cast<std::uint64_t>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  std::uint64_t entropy = 0;
  if (SystemEntropy(entropy)) seed = Mix(seed ^ entropy);
  return seed;
}

[[noreturn]] void RefuseSeed(const char* text) {
  Fatal(std::string("error : QUORVANE_SEED holds \"") + text +
        "\", which is not an integer seed\n");
}

// Decimal digits with an optional minus sign, nothing else, within range.
std::uint64_t ParseSeed(const char* text) {
  const bool negative = text[0] == '-';
  const char* digits = negative ? text + 1 : text;
  if (!std::isdigit(static_cast<unsigned char>(digits[0]))) RefuseSeed(text);
  char* end = nullptr;
  errno = 0;
  std::uint64_t seed = 0;
  if (negative) {
    seed = static_cast<std::uint64_t>(std::strtoll(text, &end, 10));
  } else {
    seed = std::strtoull(text, &end, 10);
  }
  if (*end != '\0' || errno != 0) RefuseSeed(text);
  return seed;
}

}  // namespace

std::uint64_t SeedChainProgram() {
  const char* text = std::getenv("QUORVANE_SEED");
  const std::uint64_t seed = (text == nullptr || *text == '\0') ? FreshSeed() : ParseSeed(text);
  Random::SetSeed(seed);
  return seed;
}
