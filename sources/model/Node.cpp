#include "Node.h"

// Node is header-only; this unit keeps the file pair the layout expects.
