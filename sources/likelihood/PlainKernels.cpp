// The block kernels with two doubles per vector (every x86-64 processor).
#include "KernelPaths.h"

namespace batch {
namespace plain {
#define KERNEL_LANES 2
#include "KernelBodies.h"
#undef KERNEL_LANES
}  // namespace plain
}  // namespace batch
