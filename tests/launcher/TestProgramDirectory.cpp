#include "LauncherOptions.h"

// The launcher's parts name the program directory; unit tests start no program.
const char* const kProgramDirectory = "/nonexistent-program-directory/";
