/*
 * Runs a program as a child process inside a given directory and gathers what it printed and how
 * it ended. runProgram forks, sends the child's two streams to files in a TempDir of its own,
 * waits, then reads them back; with files, a large output cannot block the child as a full pipe
 * would. runKestrin takes the same path.
 */
#include "KestrinRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrin-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy, and
  // path_ is taken from that copy afterwards.
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  for (const std::string& name : list()) unlink(file(name).c_str());
  rmdir(path_.c_str());
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(file(name), std::ios::binary);
  out << content;
}

std::string TempDir::read(const std::string& name) const { return readWholeFile(file(name)); }

bool TempDir::exists(const std::string& name) const {
  struct stat info;
  return stat(file(name).c_str(), &info) == 0;
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path_.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order; sorting lets tests compare the list with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readWholeFile(const std::string& path) {
  // A file that cannot be opened reads as "", the same as an empty one.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  // The captured streams live in a directory of their own, so that the run's directory
  // holds only what the program made.
  TempDir capture;
  const std::string outPath = capture.file("out"), errPath = capture.file("err");
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must therefore stay unchanged until the exec.
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    // Opened before chdir, because a relative TMPDIR makes these paths relative to the parent's
    // directory.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit, not exit: the child must not run the test process's exit handlers or flush its copied
    // buffers.
    if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  int status = 0;
  // A failed fork or a death by signal leaves status at its default of -1.
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = readWholeFile(outPath);
  result.err = readWholeFile(errPath);
  if (result.err.find("Sanitizer") != std::string::npos || result.err.find("runtime error:") != std::string::npos)
    ADD_FAILURE() << "sanitizer report from " << program << ":\n" << result.err;
  return result;
}

RunResult runKestrin(const std::vector<std::string>& args, const std::string& dir) {
  return runProgram(std::string(QUORV_BIN) + "kestrin", args, dir);
}
