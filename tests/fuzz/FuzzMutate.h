#ifndef FUZZ_MUTATE_H
#define FUZZ_MUTATE_H

// Mutations of a seed input for the reader fuzzer: bit flips, inserted and
// deleted bytes, truncation, splicing with another seed, and numbers (text or
// binary) replaced by extreme ones. A small generator of its own keeps a run
// repeatable from its seed.

#include <cstdint>
#include <string>
#include <vector>

class FuzzRandom {
 public:
  explicit FuzzRandom(std::uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // A number in 0 .. n-1 (n > 0).
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

// Applies one to four stacked mutations to `input`; `others` are the seeds for splicing.
std::string Mutate(const std::string& input, const std::vector<std::string>& others, FuzzRandom& random);

#endif
