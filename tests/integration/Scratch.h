#ifndef INTEGRATION_SCRATCH_H
#define INTEGRATION_SCRATCH_H

// What the end-to-end tests share: a scratch directory per test, whole-file
// reads and writes, programs started with fork/exec in a given directory, and
// code run in a child process so that a refusal's message and status can be
// checked without ending the test.

#include <functional>
#include <string>
#include <vector>

// A fresh directory under /tmp (mkdtemp), removed with its files at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory with a trailing "/", as the run parameters' Path wants it.
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The names in the directory, sorted.
  std::vector<std::string> Names() const;
  // Copies a file into the directory under `name`.
  void CopyIn(const std::string& from, const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);

// The shipped example alignments (data/ at the top of the source tree).
std::string ExampleFile(const std::string& name);

struct Outcome {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// A program's command line as execv takes it: the program's path and its
// arguments, and the null-ended vector of pointers into them.
class ExecArguments {
 public:
  ExecArguments(const std::string& path, const std::vector<std::string>& args);
  ExecArguments(const ExecArguments&) = delete;
  ExecArguments& operator=(const ExecArguments&) = delete;
  char* const* argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// Runs a program of the suite (from the build's bin/) with `args` in `dir`,
// without a shell, and collects its standard output and error. A sanitizer
// report on its standard error fails the current test. With a deadline, a
// program still running after that many seconds is killed (by SIGALRM: status
// -1), so that a hang fails the test instead of stalling it.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir, unsigned deadlineSeconds = 0);

// Runs `body` in a child process and collects what it wrote and how it ended
// (status 0 when it returned). A sanitizer report fails the current test.
Outcome RunInChild(const std::function<void()>& body);

// Runs `body` with `dir` as the working directory, then goes back.
void InDirectory(const std::string& dir, const std::function<void()>& body);

#endif
