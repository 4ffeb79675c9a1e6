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
#include <fstream>
#include <sstream>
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
  const std::string errFile = dir + "/.faulty.err";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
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
  FaultyRunResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  result.err = text.str();
  unlink(errFile.c_str());
  return result;
}

#endif
