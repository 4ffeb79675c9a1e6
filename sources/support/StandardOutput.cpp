/*
 * Registers an exit handler that turns lost standard output into an error message and a failing
 * status.
 */
#include "StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void CheckStandardOutput() {
  // Flushed first, since its characters may pass into the C buffer that fflush empties next.
  std::cout.flush();
  // Cleared so that an unrelated old value is not reported as the reason.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  if (flushed && !std::ferror(stdout) && !std::cout.fail()) return;
  const std::string message = std::string("ERROR: cannot write the standard output: ") +
                              (reason ? std::strerror(reason) : "a write failed") + "\n";
  // _exit: the status must not be replaced by that of a later handler
  if (write(STDERR_FILENO, message.data(), message.size()) < 0) _exit(1);
  _exit(1);
}

}  // namespace

void GuardStandardOutputAtExit() { std::atexit(CheckStandardOutput); }
