#ifndef PARAMS_TEST_CHILDRUN_H
#define PARAMS_TEST_CHILDRUN_H

// Runs a piece of code in a child process and collects what it wrote on
// standard error and how it ended, so that tests can check the exact message
// and status of a refusal without the test process ending.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

struct ChildOutcome {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string err;  // everything written on standard error
};

inline ChildOutcome RunInChild(const std::function<void()>& body) {
  int pipefd[2];
  if (pipe(pipefd) != 0) std::abort();
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    dup2(pipefd[1], 2);
    close(pipefd[1]);
    // Keep the child's standard output out of the test log.
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    body();
    std::cerr.flush();
    std::cout.flush();
    _exit(0);
  }
  close(pipefd[1]);
  ChildOutcome outcome;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0) outcome.err.append(buffer, n);
  close(pipefd[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  return outcome;
}

#endif
