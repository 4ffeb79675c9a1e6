#ifndef FAULTY_RUN_H
#define FAULTY_RUN_H

// Starts a built program under conditions that make its writes fail: standard
// output on /dev/full, or a limit on the size of the files it writes (the
// signal of that limit ignored, so a write past it fails with EFBIG as on a
// full disk). Header only, for the tests of the programs that stand alone.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

struct FaultyRunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string err;
};

struct Faults {
  bool stdoutFull = false;     // standard output on /dev/full
  long fileSizeLimit = -1;     // bytes a written file may hold; -1 for no limit
  unsigned seconds = 20;       // the program is killed after this time (a hang)
};

inline FaultyRunResult RunWithFaults(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& dir, const Faults& faults) {
  // Standard error goes through a pipe: a file would fall under the size limit too.
  int errPipe[2];
  if (pipe(errPipe) != 0) return FaultyRunResult();
  pid_t pid = fork();
  if (pid == 0) {
    close(errPipe[0]);
    dup2(errPipe[1], 2);
    close(errPipe[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    int out = open(faults.stdoutFull ? "/dev/full" : "/dev/null", O_WRONLY);
    if (out >= 0) dup2(out, 1);
    if (faults.fileSizeLimit >= 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(faults.fileSizeLimit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    alarm(faults.seconds);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(errPipe[1]);
  FaultyRunResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, n);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

#endif
