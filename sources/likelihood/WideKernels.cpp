// The block kernels with four doubles per vector and fused multiply-adds. The
// build compiles this file alone with -mavx2 -mfma -ffp-contract=fast (see
// sources/CMakeLists.txt); KernelPaths.cpp calls it only on a processor that
// has those instructions. Built without them (another processor family or
// compiler), it holds the plain arithmetic and is never chosen.
#include "KernelPaths.h"

namespace batch {
namespace wide {
#if defined(__AVX2__) && defined(__FMA__)
#define KERNEL_LANES 4
extern const bool kBuilt = true;
#else
#define KERNEL_LANES 2
extern const bool kBuilt = false;
#endif
#include "KernelBodies.h"
#undef KERNEL_LANES
}  // namespace wide
}  // namespace batch
