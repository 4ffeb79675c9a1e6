#ifndef KERNELPATHS_H
#define KERNELPATHS_H

// The block kernels of the matrix forms, in two builds of one source
// (KernelBodies.h): the plain path, with the vector instructions every x86-64
// processor has, and the wide path, built for AVX2 with fused multiply-adds.
// The wide path is taken when the running processor has both and the
// environment variable QUORV_PLAIN_KERNELS is not set; the two give the same
// values to rounding (a fused multiply-add rounds once where the plain path
// rounds twice). Nothing is chosen at build time: the default build runs on any
// x86-64 processor.
//
// Layouts: see KernelBodies.h.
namespace batch {

enum class KernelPath { Plain, Wide };

// The three kernels of one path.
struct KernelSet {
  // out[s] = (child A at s) x (child B at s) over `count` sites, where a child
  // is T^t in[s] or, when its codes are given (a leaf), row codes[s] of T.
  // Returns the smallest first entry written.
  double (*node)(int n, double* out, const double* TA, const double* inA, const int* codesA,
                 const double* TB, const double* inB, const int* codesB, int count);
  // out[s] = T^t in[s]; out may equal in. sums holds n doubles of scratch.
  // Returns the smallest first entry written.
  double (*segment)(int n, double* out, const double* T, const double* in, int count,
                    double* sums);
  // The n x n transposed transition matrix for time t from an eigen system
  // (PruningKernels.h); scratch holds n doubles. The same function on both
  // paths (see KernelPaths.cpp).
  void (*transition)(double* T, const double* u, const double* invu, const double* v, double t,
                     int n, double* scratch);
  // out[i] = ln x[i] (within an ulp) for count normal, positive, finite x.
  void (*logs)(double* out, const double* x, int count);
  // out[s] = sum_i rows[s * n + i] law[i] over count sites (the root's terms).
  void (*rootDots)(double* out, const double* rows, const double* law, int n, int count);
  // out[i] = e^x[i] (within two ulps) over count values.
  void (*exps)(double* out, const double* x, int count);
  // As node, each site at its own rate through an eigen system (u, invu in
  // the SubMatrix orientation): a child's top is invu^t (e[s] .* u^t in[s]),
  // e[s] the n values e^{v_m t r_s}; a leaf's code n (missing) gives ones.
  // At most 64 states.
  double (*eigenNode)(int n, double* out, const double* u, const double* invu, const double* eA,
                      const double* inA, const int* codesA, const double* eB, const double* inB,
                      const int* codesB, int count);
};

// The processor has what the wide path needs (and the build made one).
bool WidePathAvailable();
// The path the block forms use now.
KernelPath ActiveKernelPath();
// Forces a path (a wide path the processor lacks falls back to the plain one);
// for the tests and the benchmarks, which compare the two.
void ForceKernelPath(KernelPath path);
// Back to the choice made from the processor and the environment.
void ChooseKernelPathAutomatically();
// The kernels of the active path.
const KernelSet& Kernels();
// The kernels of a given path, whatever is active.
const KernelSet& KernelsOf(KernelPath path);

}  // namespace batch

#endif
