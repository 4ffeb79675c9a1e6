// The process-wide generator and its samplers against their exact laws, with
// fixed seeds and generous bounds so that the tests are deterministic.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "Random.h"

namespace {

const double TwoTo32 = 4294967296.0;
const double TwoTo53 = 9007199254740992.0;

void Seed(int seed) { Random seeder(seed); }

// The published generators, written out here as the reference the class must
// match word for word.
std::uint64_t ReferenceSplitMix64(std::uint64_t& x) {
  x += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = x;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

struct ReferenceXoshiro {
  std::uint64_t s[4];
  std::uint64_t Next() {
    const std::uint64_t result = RotateLeft(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = RotateLeft(s[3], 45);
    return result;
  }
};

ReferenceXoshiro ReferenceSeeded(std::uint64_t seed) {
  ReferenceXoshiro r;
  for (std::uint64_t& word : r.s) word = ReferenceSplitMix64(seed);
  return r;
}

std::vector<double> FirstDraws(int n) {
  std::vector<double> d;
  for (int k = 0; k < n; k++) d.push_back(Random::Uniform());
  return d;
}

// The inverse of an odd number modulo 2^64 (Newton's iteration doubles the
// correct low bits at each step).
std::uint64_t OddInverse(std::uint64_t a) {
  std::uint64_t inverse = a;
  for (int i = 0; i < 6; i++) inverse *= 2 - a * inverse;
  return inverse;
}

// Sets the state word that the next output is made of, so that the next
// 64-bit word of the generator is `word`; the other words stay.
void NextWordIs(std::uint64_t word) {
  const std::uint64_t rotated = word * OddInverse(9);
  Random::sseed[1] = RotateLeft(rotated, 57) * OddInverse(5);
}

TEST(Random, KnownAnswersOfTheGeneratorAndItsSeeding) {
  // First SplitMix64 output from 0, and the first xoshiro256** words from the
  // state 1, 2, 3, 4: 11520, 0, 1509978240; the zero word is skipped.
  Random::SetSeed(0);
  EXPECT_EQ(Random::sseed[0], 0xe220a8397b1dcdafULL);
  const std::uint64_t small[4] = {1, 2, 3, 4};
  std::copy(small, small + 4, Random::sseed);
  EXPECT_EQ(Random::Uniform(), (11520 >> 11) / TwoTo53);
  EXPECT_EQ(Random::Uniform(), (1509978240 >> 11) / TwoTo53);

  for (std::uint64_t seed : {0ULL, 1ULL, 12345ULL, 0x7fffffffULL, ~0ULL}) {
    Random::SetSeed(seed);
    ReferenceXoshiro reference = ReferenceSeeded(seed);
    ASSERT_TRUE(std::equal(reference.s, reference.s + 4, Random::sseed)) << seed;
    for (int k = 0; k < 10000; k++) {
      ASSERT_EQ(Random::Uniform(), (reference.Next() >> 11) / TwoTo53) << seed << " draw " << k;
    }
  }
}

TEST(Random, EveryIntIsASeedOfItsOwnAndNegativeOnesAreTwosComplement) {
  std::vector<std::vector<double>> streams;
  for (int seed : {0, 1, 2, 3, -1, -2, 2147483647}) {
    Seed(seed);
    streams.push_back(FirstDraws(5));
    Random::SetSeed(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)));
    EXPECT_EQ(FirstDraws(5), streams.back()) << seed;
  }
  std::sort(streams.begin(), streams.end());
  EXPECT_EQ(std::unique(streams.begin(), streams.end()), streams.end());
  Seed(-1);
  const std::vector<double> minusOne = FirstDraws(5);
  Random::SetSeed(~0ULL);
  EXPECT_EQ(FirstDraws(5), minusOne);
}

TEST(Random, UniformLiesStrictlyInsideTheUnitIntervalOnThe53BitGrid) {
  Seed(5);
  NextWordIs(~0ULL);  // the largest word: one step of 2^-53 below 1
  EXPECT_EQ(Random::Uniform(), 1 - 1 / TwoTo53);
  NextWordIs(1ULL << 11);  // the smallest word that is kept: the finest step
  EXPECT_EQ(Random::Uniform(), 1 / TwoTo53);
  for (std::uint64_t low : {0ULL, 0x7ffULL}) {
    // A word whose top 53 bits are 0 is passed over for the one after it.
    Seed(5);
    NextWordIs(low);
    ReferenceXoshiro reference;
    std::copy(Random::sseed, Random::sseed + 4, reference.s);
    ASSERT_EQ(reference.Next(), low);
    EXPECT_EQ(Random::Uniform(), (reference.Next() >> 11) / TwoTo53);
    EXPECT_TRUE(std::equal(reference.s, reference.s + 4, Random::sseed));
  }

  Seed(12345);
  int oddSteps = 0;
  const int n = 200000;
  for (int k = 0; k < n; k++) {
    const double u = Random::Uniform();
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    const double steps = u * TwoTo53;
    ASSERT_EQ(steps, std::floor(steps));
    if (std::fmod(steps, 2.0) == 1.0) oddSteps++;
  }
  // The last of the 53 bits is used, and is a fair coin.
  EXPECT_NEAR(oddSteps, n / 2, 5 * std::sqrt(n / 4.0));
}

// A run of uniforms held in locals gives Uniform()'s draws in order, the
// passed-over zero word included, and leaves the generator's state and its
// count of draws as that many Uniform() calls would.
TEST(Random, AUniformRunDrawsWhatUniformDrawsAndHandsTheStateBack) {
  for (std::uint64_t low : {0ULL, 0x7ffULL, 12345ULL << 11}) {
    Seed(9);
    NextWordIs(low);  // a word the run must pass over, or not
    std::uint64_t saved[4];
    std::copy(Random::sseed, Random::sseed + 4, saved);
    std::vector<double> plain(1000);
    for (double& u : plain) u = Random::Uniform();
    std::uint64_t after[4];
    std::copy(Random::sseed, Random::sseed + 4, after);

    std::copy(saved, saved + 4, Random::sseed);
    const std::uint64_t before = Random::sdraws;
    std::vector<double> run(1000);
    {
      UniformRun uniforms;
      for (double& u : run) u = uniforms.Uniform();
      EXPECT_EQ(Random::sdraws, before);  // counted when the run ends
    }
    EXPECT_EQ(run, plain) << low;
    EXPECT_TRUE(std::equal(after, after + 4, Random::sseed)) << low;
    EXPECT_EQ(Random::sdraws - before, 1000u);
  }
}

TEST(Random, TheStreamDoesNotStartOverWithin2To31Draws) {
  // The period, 2^256 - 1, is a property of the published generator, which
  // the class matches word for word (above). This checks, over twice the
  // period of a 32-bit multiplicative generator, that nothing in the way the
  // words are drawn cuts it short: a stream that started over would give back
  // its first four draws in a row.
  Seed(2718);
  const std::vector<double> window = FirstDraws(4);
#ifdef __SANITIZE_ADDRESS__
  const std::uint64_t draws = 1ULL << 28;  // the unoptimised checked build is 20 times slower
#else
  const std::uint64_t draws = 1ULL << 31;
#endif
  std::uint64_t repeats = 0;
  for (std::uint64_t k = 0; k < draws; k++) {
    // A tight loop for the common case, so that the state can stay in registers.
    while (k < draws && Random::Uniform() != window[0]) k++;
    if (k == draws) break;
    const std::vector<double> next = FirstDraws(3);
    if (std::equal(next.begin(), next.end(), window.begin() + 1)) repeats++;
    k += 3;
  }
  EXPECT_EQ(repeats, 0u);
}

// Pearson correlation of a[i] and b[i + lag].
double LaggedCorrelation(const std::vector<double>& a, const std::vector<double>& b, int lag) {
  double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
  int n = 0;
  for (size_t i = 0; i + lag < b.size(); i++) {
    const double x = a[i], y = b[i + lag];
    sa += x;
    sb += y;
    sab += x * y;
    saa += x * x;
    sbb += y * y;
    n++;
  }
  const double cov = sab / n - (sa / n) * (sb / n);
  return cov / std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
}

TEST(Random, NearbySeedsGiveUncorrelatedStreams) {
  // Seeds 1 and 3 of a multiplicative generator draw u and 3u mod 1
  // (correlation 1/3); chains seeded from neighbouring process identifiers
  // differ by 1, 2 or 4.
  const int n = 200000;
  for (int s : {0, 1, 24691, 2147483643}) {
    Seed(s);
    const std::vector<double> first = FirstDraws(n);
    for (int offset : {1, 2, 4}) {
      Seed(s + offset);
      const std::vector<double> second = FirstDraws(n);
      for (int lag = 0; lag <= 3; lag++) {
        EXPECT_LT(std::fabs(LaggedCorrelation(first, second, lag)) * std::sqrt(n), 5.0)
            << "seeds " << s << ", " << s + offset << " lag " << lag;
        EXPECT_LT(std::fabs(LaggedCorrelation(second, first, lag)) * std::sqrt(n), 5.0)
            << "seeds " << s + offset << ", " << s << " lag " << lag;
      }
      // Pairs of draws fill the unit square evenly: chi-square over 10 x 10
      // cells, 99 degrees of freedom, far above its 99.99% point (about 155).
      std::vector<int> cells(100, 0);
      for (int i = 0; i < n; i++) cells[static_cast<int>(first[i] * 10) * 10 + static_cast<int>(second[i] * 10)]++;
      double chi2 = 0;
      for (int c : cells) chi2 += (c - n / 100.0) * (c - n / 100.0) / (n / 100.0);
      EXPECT_LT(chi2, 170.0) << "seeds " << s << ", " << s + offset;
    }
  }
}

// Largest distance between the empirical and the exact distribution function.
double KolmogorovDistance(std::vector<double> sample, const std::function<double(double)>& cdf) {
  std::sort(sample.begin(), sample.end());
  double n = static_cast<double>(sample.size());
  double worst = 0;
  for (size_t k = 0; k < sample.size(); k++) {
    double f = cdf(sample[k]);
    worst = std::max(worst, std::max(f - k / n, (k + 1) / n - f));
  }
  return worst;
}

// Regularised lower incomplete gamma P(a, x): series below a + 1, continued
// fraction above.
double GammaCdf(double a, double x) {
  if (x <= 0) return 0;
  double lg = std::lgamma(a);
  if (x < a + 1) {
    double term = 1 / a, sum = term;
    for (int n = 1; n < 10000 && std::fabs(term) > 1e-17 * std::fabs(sum); n++) {
      term *= x / (a + n);
      sum += term;
    }
    return sum * std::exp(-x + a * std::log(x) - lg);
  }
  double b = x + 1 - a, c = 1e300, d = 1 / b, h = d;
  for (int i = 1; i < 10000; i++) {
    double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < 1e-300) d = 1e-300;
    c = b + an / c;
    if (std::fabs(c) < 1e-300) c = 1e-300;
    d = 1 / d;
    double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-16) break;
  }
  return 1 - std::exp(-x + a * std::log(x) - lg) * h;
}

const int Draws = 100000;
// A generous bound on the Kolmogorov distance for this many draws (the 1%
// critical value is 1.63 / sqrt(n)).
const double KolmogorovBound = 2.0 / std::sqrt(static_cast<double>(Draws));

TEST(Random, UniformAndChooseAreUniform) {
  Seed(7);
  std::vector<double> sample(Draws);
  for (double& x : sample) x = Random::Uniform();
  EXPECT_LT(KolmogorovDistance(sample, [](double x) { return x; }), KolmogorovBound);
  std::vector<int> counts(6, 0);
  for (int k = 0; k < 60000; k++) counts[Random::Choose(6)]++;
  for (int c : counts) EXPECT_NEAR(c, 10000, 500);
}

TEST(Random, NormalFollowsTheStandardNormal) {
  Seed(11);
  std::vector<double> sample(Draws);
  double tail = 0;
  for (double& x : sample) {
    x = Random::sNormal();
    if (std::fabs(x) > 2.5) tail++;
  }
  EXPECT_LT(KolmogorovDistance(sample, [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }),
            KolmogorovBound);
  // The tail branch of the sampler: P(|Z| > 2.5) = 0.0124193.
  EXPECT_NEAR(tail / Draws, 0.0124193, 0.0015);
  double mean = 0, square = 0;
  for (double x : sample) {
    mean += x;
    square += x * x;
  }
  EXPECT_NEAR(mean / Draws, 0.0, 0.015);
  EXPECT_NEAR(square / Draws, 1.0, 0.02);
}

TEST(Random, ExponentialFollowsItsLaw) {
  Seed(13);
  std::vector<double> sample(Draws);
  for (double& x : sample) x = Random::sExpo();
  EXPECT_LT(KolmogorovDistance(sample, [](double x) { return x <= 0 ? 0 : 1 - std::exp(-x); }),
            KolmogorovBound);
}

TEST(Random, GammaFollowsItsLawOnEveryBranch) {
  // Shapes below 1, and in each of the three ranges of the large-shape constants.
  const double shapes[] = {0.05, 0.3, 0.9, 1.0, 2.5, 3.686, 7.0, 13.5, 40.0};
  Seed(17);
  for (double a : shapes) {
    std::vector<double> sample(Draws / 2);
    for (double& x : sample) x = Random::sGamma(a);
    double bound = 2.0 / std::sqrt(static_cast<double>(sample.size()));
    EXPECT_LT(KolmogorovDistance(sample, [a](double x) { return GammaCdf(a, x); }), bound)
        << "shape " << a;
  }
}

TEST(Random, GammaShapesInterleavedKeepTheirLaws) {
  // Alternating shapes makes every call recompute or reuse the cached
  // constants; each stream of draws must still follow its own law.
  const double shapes[] = {2.0, 0.5, 2.0, 20.0, 5.0};
  std::map<double, std::vector<double>> samples;
  Seed(19);
  for (int k = 0; k < 30000; k++) {
    for (double a : shapes) samples[a].push_back(Random::sGamma(a));
  }
  for (auto& entry : samples) {
    double a = entry.first;
    double bound = 2.0 / std::sqrt(static_cast<double>(entry.second.size()));
    EXPECT_LT(KolmogorovDistance(entry.second, [a](double x) { return GammaCdf(a, x); }), bound)
        << "shape " << a;
  }
}

TEST(Random, SmallShapeCallDoesNotDisturbTheCachedConstants) {
  std::uint64_t saved[Random::StateWords];
  auto save = [&] { std::copy(Random::sseed, Random::sseed + Random::StateWords, saved); };
  auto restore = [&] { std::copy(saved, saved + Random::StateWords, Random::sseed); };
  // Reference: 2000 draws of shape 2 right after a shape-2 call.
  Seed(23);
  Random::sGamma(2.0);
  save();
  std::vector<double> reference;
  for (int k = 0; k < 2000; k++) reference.push_back(Random::sGamma(2.0));
  // Same generator state, but the shape-2 call is followed by shape 0.5 and
  // the draws are interleaved with shape 0.5 calls that use their own state.
  Seed(23);
  Random::sGamma(2.0);
  Random::sGamma(0.5);
  restore();
  for (int k = 0; k < 2000; k++) {
    double x = Random::sGamma(2.0);
    ASSERT_EQ(x, reference[k]) << k;
    save();
    Random::sGamma(0.5);
    restore();
  }
  // A different large shape in between forces a recomputation, which must
  // give back the same constants.
  Seed(23);
  Random::sGamma(2.0);
  save();
  Random::sGamma(20.0);
  Random::sGamma(7.0);
  restore();
  for (int k = 0; k < 2000; k++) ASSERT_EQ(Random::sGamma(2.0), reference[k]) << k;
}

// Total variation distance between observed frequencies and a law.
double TotalVariation(const std::map<int, int>& counts, int n, const std::function<double(int)>& pmf,
                      int upTo) {
  double tv = 0, covered = 0;
  for (int k = 0; k <= upTo; k++) {
    auto it = counts.find(k);
    double observed = it == counts.end() ? 0.0 : it->second / static_cast<double>(n);
    tv += std::fabs(observed - pmf(k));
    covered += observed;
  }
  tv += 1 - covered;  // observations beyond upTo
  return tv / 2;
}

double PoissonPmf(double mean, int k) {
  return std::exp(k * std::log(mean) - mean - std::lgamma(k + 1.0));
}

TEST(Random, PoissonFollowsItsLawWithoutACapAt99) {
  const double means[] = {0.5, 3.0, 150.0};
  Seed(29);
  for (double mean : means) {
    std::map<int, int> counts;
    const int n = 40000;
    for (int k = 0; k < n; k++) counts[Random::Poisson(mean)]++;
    double tv = TotalVariation(counts, n, [mean](int k) { return PoissonPmf(mean, k); },
                               static_cast<int>(mean * 3 + 30));
    EXPECT_LT(tv, mean > 100 ? 0.06 : 0.02) << "mean " << mean;
    if (mean > 100) {
      EXPECT_GT(counts.rbegin()->first, 150);
    }
  }
}

TEST(Random, TruncatedPoissonIsPoissonGivenAtLeastOne) {
  const double means[] = {0.2, 2.0, 120.0};
  Seed(31);
  for (double mean : means) {
    std::map<int, int> counts;
    const int n = 40000;
    for (int k = 0; k < n; k++) counts[Random::truncPoisson(mean)]++;
    EXPECT_EQ(counts.count(0), 0u);
    double norm = 1 - std::exp(-mean);
    double tv = TotalVariation(
        counts, n, [mean, norm](int k) { return k == 0 ? 0.0 : PoissonPmf(mean, k) / norm; },
        static_cast<int>(mean * 3 + 30));
    EXPECT_LT(tv, mean > 100 ? 0.06 : 0.02) << "mean " << mean;
  }
  for (int k = 0; k < 1000; k++) ASSERT_EQ(Random::truncPoisson(1e-12), 1);
}

// Puts the generator where its next Uniform() returns exactly x / 2^32.
void NextUniformIs(std::uint32_t x) { NextWordIs(static_cast<std::uint64_t>(x) << 32); }

// The running sums of the sampler's own arithmetic below the old cap: the term
// mean^k e^-mean / k! (divided by 1 - e^-mean for the truncated law), k! a
// running product; entry k is the sum up to k.
std::vector<double> StepSums(double mean, bool truncated, int upTo) {
  std::vector<double> sums;
  double sum = truncated ? 0 : std::exp(-mean);
  sums.push_back(sum);
  double factorial = 1;
  for (int k = 1; k <= upTo; k++) {
    factorial *= k;
    if (truncated) {
      sum += std::pow(mean, k) * std::exp(-mean) / ((1 - std::exp(-mean)) * factorial);
    } else {
      sum += std::pow(mean, k) * std::exp(-mean) / factorial;
    }
    sums.push_back(sum);
  }
  return sums;
}

// The draw for a uniform u: the first k whose running sum exceeds u.
int ExpectedDraw(const std::vector<double>& sums, double u, bool truncated) {
  if (!truncated && sums[0] > u) return 0;
  for (size_t k = 1; k < sums.size(); k++) {
    if (sums[k] > u) return static_cast<int>(k);
  }
  return -1;
}

// Uniforms placed exactly at the steps of the law: for a uniform u and a count k
// the mean is narrowed down to the two neighbouring doubles between which the
// running sum up to k passes u, so the sum lies within rounding of u on both
// sides. The draws there must be those of the running sums above; a computation
// in log space lands one count off in many of these cases.
TEST(Random, PoissonDrawsFollowTheRunningSumsAtTheSteps) {
  const int upTo = 30;
  int checked = 0;
  for (bool truncated : {false, true}) {
    for (int k = truncated ? 1 : 0; k <= 8; k++) {
      for (double p : {0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95}) {
        const double x = std::floor(p * TwoTo32) + k;
        const double u = x / TwoTo32;
        // The running sum up to k falls as the mean grows.
        double low = 1e-9, high = 60;
        while (std::nextafter(low, high) < high) {
          const double mid = low + (high - low) / 2;
          if (mid <= low || mid >= high) break;
          (StepSums(mid, truncated, k)[k] > u ? low : high) = mid;
        }
        for (double mean : {low, high}) {
          const int expected = ExpectedDraw(StepSums(mean, truncated, upTo), u, truncated);
          ASSERT_GE(expected, 0);
          NextUniformIs(static_cast<std::uint32_t>(x));
          const int drawn = truncated ? Random::truncPoisson(mean) : Random::Poisson(mean);
          EXPECT_EQ(drawn, expected) << (truncated ? "truncPoisson" : "Poisson") << " mean " << mean
                                     << " step " << k << " u " << u;
          checked++;
        }
      }
    }
  }
  EXPECT_EQ(checked, 2 * 7 * (9 + 8));
}

TEST(Random, PoissonDrawsUseOneUniformEach) {
  Seed(37);
  Random::truncPoisson(5.0);
  Random::Poisson(5.0);
  double afterTwo = Random::Uniform();
  Seed(37);
  Random::Uniform();
  Random::Uniform();
  EXPECT_EQ(Random::Uniform(), afterTwo);
}

TEST(Random, DrawFromUrnIsUniformOverSortedSubsets) {
  Seed(41);
  std::map<std::vector<int>, int> counts;
  const int n = 50000;
  for (int k = 0; k < n; k++) {
    std::vector<int> tab(2);
    Random::DrawFromUrn(tab.data(), 2, 5);
    ASSERT_LT(tab[0], tab[1]);
    ASSERT_GE(tab[0], 0);
    ASSERT_LT(tab[1], 5);
    counts[tab]++;
  }
  EXPECT_EQ(counts.size(), 10u);
  for (const auto& entry : counts) EXPECT_NEAR(entry.second, n / 10.0, 300);

  std::vector<int> all(7);
  Random::DrawFromUrn(all.data(), 7, 7);
  for (int k = 0; k < 7; k++) EXPECT_EQ(all[k], k);

  std::map<int, int> singles;
  for (int k = 0; k < 30000; k++) {
    int one;
    Random::DrawFromUrn(&one, 1, 3);
    singles[one]++;
  }
  for (const auto& entry : singles) EXPECT_NEAR(entry.second, 10000, 350);
}

TEST(Random, DirichletHasTheExactMomentsAndDensity) {
  const double hyper[] = {0.1, 0.2, 0.3, 0.4};
  const double concentration = 5.0;
  const int size = 4;
  const int n = 40000;
  double mean[4] = {0, 0, 0, 0}, square[4] = {0, 0, 0, 0};
  Seed(43);
  for (int k = 0; k < n; k++) {
    double v[4];
    Random::Dirichlet(v, hyper, concentration, size);
    double sum = 0;
    for (int i = 0; i < size; i++) {
      sum += v[i];
      mean[i] += v[i];
      square[i] += v[i] * v[i];
    }
    ASSERT_NEAR(sum, 1.0, 1e-12);
  }
  for (int i = 0; i < size; i++) {
    double a = hyper[i] * concentration, total = concentration;
    double m = mean[i] / n;
    double var = square[i] / n - m * m;
    EXPECT_NEAR(m, a / total, 0.005);
    EXPECT_NEAR(var, a * (total - a) / (total * total * (total + 1)), 0.003);
  }
  // Uniform vector with all parameters 1: ln((K-1)!).
  const double flat[] = {0.25, 0.25, 0.25, 0.25};
  EXPECT_NEAR(Random::DirichletDensity(flat, flat, 4.0, 4), std::log(6.0), 1e-10);
  // Against the closed form of the Beta density.
  const double point[] = {0.3, 0.7}, ab[] = {2.0, 3.0};
  double beta = std::log(12.0 * 0.3 * 0.7 * 0.7);  // B(2,3) = 1/12
  EXPECT_NEAR(Random::DirichletDensity(point, ab, 1.0, 2), beta, 1e-10);
}

TEST(Random, LogGammaMatchesTheLibrary) {
  for (double x = 0.01; x < 200; x *= 1.07) {
    EXPECT_NEAR(Random::logGamma(x), std::lgamma(x), 1e-12 * std::max(1.0, std::fabs(std::lgamma(x))))
        << x;
  }
  EXPECT_NEAR(Random::logGamma(1.0), 0.0, 1e-13);
  EXPECT_NEAR(Random::logGamma(2.0), 0.0, 1e-13);
  EXPECT_EQ(Random::logGamma(0.0), Random::logGamma(1e-10));
  EXPECT_EQ(Random::logGamma(-3.0), Random::logGamma(1e-10));
  EXPECT_NEAR(Random::logGamma(0.0), 23.02585, 1e-5);
}

TEST(Random, IncompleteGammaFunctions) {
  for (double x : {0.1, 1.0, 4.5, 20.0}) {
    EXPECT_NEAR(Random::GammaIncomplete(1, x), std::exp(-x), 1e-14);
    // Upper incomplete gamma: Gamma(k) (1 - P(k, x)).
    for (int k : {2, 5, 13, 20}) {
      double expected = std::tgamma(k) * (1 - GammaCdf(k, x));
      EXPECT_NEAR(Random::GammaIncomplete(k, x), expected, 1e-9 * std::tgamma(k)) << k << " " << x;
    }
    // Lower incomplete gamma.
    EXPECT_NEAR(Random::GammaIncompleteAprox(1.0, x), 1 - std::exp(-x), 1e-12);
    EXPECT_NEAR(Random::GammaIncompleteAprox(0.5, x), std::sqrt(M_PI) * std::erf(std::sqrt(x)),
                1e-12);
  }
  EXPECT_EQ(Random::GammaIncompleteAprox(2.0, 50.0), -1);
}

TEST(Random, ArgumentsThatWouldNeverFinishAreRefused) {
  Seed(47);
  // A mean with which no number can be picked ends the run with the sampler's
  // own message on standard output (sent to standard error here so that the
  // death test sees it).
  const struct {
    int (*sampler)(double);
    double mean;
    const char* message;
  } hopeless[] = {
      {Random::Poisson, NAN,
       "^ERROR in Random::Poisson, could not pick a random number greater than 100 from a "
       "Poisson of rate nan\n$"},
      {Random::Poisson, INFINITY,
       "^ERROR in Random::Poisson, could not pick a random number greater than 100 from a "
       "Poisson of rate inf\n$"},
      {Random::truncPoisson, NAN,
       "^ERROR in Random::truncPoisson, could not pick a random number greater than 100 from a "
       "truncated Poisson of rate nan\n$"},
      {Random::truncPoisson, -INFINITY,
       "^ERROR in Random::truncPoisson, could not pick a random number greater than 100 from a "
       "truncated Poisson of rate -inf\n$"},
  };
  for (const auto& c : hopeless) {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          c.sampler(c.mean);
        },
        testing::ExitedWithCode(1), c.message);
  }
  EXPECT_EQ(Random::Poisson(-INFINITY), 0);  // e^-mean exceeds every draw
  EXPECT_EXIT(Random::sGamma(-0.5), testing::ExitedWithCode(1),
              "Random::sGamma: the shape must not be negative, got -0.5");
  EXPECT_EXIT(Random::sGamma(NAN), testing::ExitedWithCode(1), "Random::sGamma");
  EXPECT_EQ(Random::sGamma(0.0), 0.0);
  EXPECT_EQ(Random::Poisson(0.0), 0);
  EXPECT_EQ(Random::Poisson(-2.0), 0);
}

TEST(Random, SmallHelpers) {
  EXPECT_EQ(fsign(2.0, -1.0), -2.0);
  EXPECT_EQ(fsign(-2.0, 1.0), 2.0);
  EXPECT_EQ(fsign(-2.0, -1.0), -2.0);
  EXPECT_EQ(fsign(-2.0, 0.0), -2.0);
  EXPECT_EQ(approx(1.239), 1.23);
  EXPECT_EQ(approx(-1.239), -1.23);
  EXPECT_FALSE(std::signbit(approx(-0.004)));  // 0, not -0
  EXPECT_EQ(approx(3e9 + 0.456), std::trunc(100 * (3e9 + 0.456)) / 100);  // beyond 32 bits
  EXPECT_EQ(factlog(0), 0.0);
  EXPECT_EQ(factlog(5), std::log(5.0));
}

}  // namespace
