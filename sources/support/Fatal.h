#ifndef FATAL_H
#define FATAL_H

#include <string>

// The one way library code ends the process on an error it cannot recover from:
// the message goes to standard error as given (add your own newline where the
// message needs one) and the process exits with status 1.
[[noreturn]] void Fatal(const std::string& message);

// Same, for the places that must print several pieces first and then stop.
[[noreturn]] void FatalExit();

#endif
