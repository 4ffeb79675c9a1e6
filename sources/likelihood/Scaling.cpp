#include "Scaling.h"

namespace scaling {

bool enabled = true;

}  // namespace scaling
