#include "AmphiNode.h"

// AmphiNode is header-only; this unit keeps the file pair the layout expects.
