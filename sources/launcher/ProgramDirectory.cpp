#include "LauncherOptions.h"

// Compiled into each launcher executable with its own QUORV_PROGRAM_DIR.
const char* const kProgramDirectory = QUORV_PROGRAM_DIR;
