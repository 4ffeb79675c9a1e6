/*
 * Picks which build of the block kernels the likelihood code runs. The processor test and the
 * environment give a starting path, kept in one process-wide variable that callers can read, force
 * or reset. Kernels() reads that variable on each call and returns one of two constant tables of
 * function pointers, so a switch takes effect at the next lookup, while a KernelSet reference
 * already held keeps its old path.
 */
#include "KernelPaths.h"

#include <cstdlib>

namespace batch {

namespace plain {
double NodeBlock(int n, double* out, const double* TA, const double* inA, const int* codesA,
                 const double* TB, const double* inB, const int* codesB, int count);
double SegmentBlock(int n, double* out, const double* T, const double* in, int count,
                    double* sums);
void TransposedTransition(double* T, const double* u, const double* invu, const double* v,
                          double t, int n, double* scratch);
void LogsOfNormal(double* out, const double* x, int count);
void RootDots(double* out, const double* rows, const double* law, int n, int count);
void ExpsOf(double* out, const double* x, int count);
double EigenNodeBlock(int n, double* out, const double* u, const double* invu, const double* eA,
                      const double* inA, const int* codesA, const double* eB, const double* inB,
                      const int* codesB, int count);
}  // namespace plain

namespace wide {
extern const bool kBuilt;
double NodeBlock(int n, double* out, const double* TA, const double* inA, const int* codesA,
                 const double* TB, const double* inB, const int* codesB, int count);
double SegmentBlock(int n, double* out, const double* T, const double* in, int count,
                    double* sums);
void LogsOfNormal(double* out, const double* x, int count);
void RootDots(double* out, const double* rows, const double* law, int n, int count);
void ExpsOf(double* out, const double* x, int count);
double EigenNodeBlock(int n, double* out, const double* u, const double* invu, const double* eA,
                      const double* inA, const int* codesA, const double* eB, const double* inB,
                      const int* codesB, int count);
}  // namespace wide

namespace {

const KernelSet kPlain = {plain::NodeBlock, plain::SegmentBlock, plain::TransposedTransition,
                         plain::LogsOfNormal, plain::RootDots, plain::ExpsOf,
                         plain::EigenNodeBlock};
// Both paths form transition matrices with the plain arithmetic: their sums
// over eigen terms of both signs cancel for short times, where one rounding
// more or less shows far above the last digit, and the two paths must agree.
const KernelSet kWide = {wide::NodeBlock, wide::SegmentBlock, plain::TransposedTransition,
                        wide::LogsOfNormal, wide::RootDots, wide::ExpsOf,
                        wide::EigenNodeBlock};

bool ProcessorHasWide() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  // GCC needs this call before the queries below when they may run ahead of constructors, for
  // instance from a static initializer; repeating it does no harm.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

KernelPath Automatic() {
  const char* plainOnly = std::getenv("QUORV_PLAIN_KERNELS");
  // Only the first character counts: "1" or "yes" forces the plain path, while an unset or empty
  // variable, "0" or even "01" leaves the choice to the processor.
  if (plainOnly != nullptr && *plainOnly != '\0' && *plainOnly != '0') return KernelPath::Plain;
  return WidePathAvailable() ? KernelPath::Wide : KernelPath::Plain;
}

// Returns a reference so that the setters below can assign through it. The automatic choice runs
// once, at the first call; a later change of the environment is seen only through
// ChooseKernelPathAutomatically.
KernelPath& Active() {
  static KernelPath path = Automatic();
  return path;
}

}  // namespace

bool WidePathAvailable() {
  static const bool available = wide::kBuilt && ProcessorHasWide();
  return available;
}

KernelPath ActiveKernelPath() { return Active(); }

void ForceKernelPath(KernelPath path) {
  // The whole condition selects the value assigned, so Wide is stored only when it can run.
  Active() = path == KernelPath::Wide && WidePathAvailable() ? KernelPath::Wide : KernelPath::Plain;
}

void ChooseKernelPathAutomatically() { Active() = Automatic(); }

const KernelSet& KernelsOf(KernelPath path) {
  // Availability is tested here too because the path comes straight from the caller: asking for
  // Wide on a processor without AVX2 yields the plain table, not code that would stop on an
  // illegal instruction.
  return path == KernelPath::Wide && WidePathAvailable() ? kWide : kPlain;
}

const KernelSet& Kernels() { return KernelsOf(Active()); }

}  // namespace batch
