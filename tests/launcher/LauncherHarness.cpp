#include "LauncherHarness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "TestFiles.h"

const char* const kCleanDna =
    "#NEXUS\n\nBegin data;\n    dimensions ntax=3 nchar=8;\n    format datatype=dna gap=-;\n    Matrix\n"
    "t1  ACGTACGT\nt2  ACGTAC-T\nt3  ACGAACGA\n;\nend;\n";

namespace {

// The stand-ins live in tests/launcher/standins: each logs its name and its
// arguments, then does what the mode files in its working directory ask for.
std::string standIn(const std::string& name) { return slurp(std::string(LAUNCHER_STANDINS) + name); }

// Written to a temporary name and renamed, so that tests running in parallel never
// execute a half-written stand-in.
void installScript(const std::string& path, const std::string& content) {
  // The process id keeps parallel test processes from writing to the same temporary file.
  std::string temp = path + ".tmp" + std::to_string(getpid());
  {
    // The inner block closes the stream, so the content is on file before it is made executable
    // and renamed.
    std::ofstream out(temp, std::ios::binary);
    out << content;
  }
  chmod(temp.c_str(), 0755);
  rename(temp.c_str(), path.c_str());
}

void removeTree(const std::string& path) {
  struct stat st;
  // With lstat a symbolic link counts as a link and is unlinked, so its target is not entered.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* dir = opendir(path.c_str())) {
      while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // Following "." would never end, and ".." would lead out of the tree.
        if (name != "." && name != "..") removeTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

LauncherSandbox::LauncherSandbox() {
  std::string programs = LAUNCHER_TEST_PROGRAM_DIR;
  // This directory is shared by all sandboxes, so mkdir may find it already there. Names are
  // appended without a slash, so the configured path has to end with one.
  mkdir(programs.c_str(), 0755);
  installScript(programs + "brevold", standIn("brevold"));
  installScript(programs + "quorvane", standIn("quorvane"));
  base = tempDir("dravel-test");
  work = base + "/work";
  bin = base + "/bin";
  mkdir(work.c_str(), 0755);
  mkdir(bin.c_str(), 0755);
  installScript(bin + "/qsub", standIn("qsub"));
}

LauncherSandbox::~LauncherSandbox() {
  // Leave time to a runner stand-in started in the background by the last run.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Only this sandbox's own directory goes; the shared programs stay for tests still running.
  removeTree(base);
}

LauncherRun LauncherSandbox::run(const std::vector<std::string>& args, const std::string& input) {
  std::string launcher = std::string(QUORV_BIN) + "dravel_for_tests";
  // Files rather than pipes take the output: a full pipe could stall the launcher, and a
  // background program holding one open would delay its end of file.
  std::string outName = base + "/stdout", errName = base + "/stderr";
  int in[2];
  if (pipe(in) != 0) throw std::runtime_error("pipe failed");
  std::string pathVar = bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(work.c_str()) != 0) _exit(126);
    setenv("PATH", pathVar.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launcher.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(launcher.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  if (!input.empty()) {
    ssize_t ignored = ::write(in[1], input.data(), input.size());
    (void)ignored;
  }
  // Closing the write end gives the launcher an end of file, at once when there is no input;
  // otherwise reading to the end would block.
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  LauncherRun result;
  // Death by a signal becomes -1, which no exit status can equal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(outName);
  result.err = slurp(errName);
  return result;
}

void LauncherSandbox::write(const std::string& name, const std::string& content) const {
  std::ofstream out(path(name), std::ios::binary);
  out << content;
}

std::string LauncherSandbox::read(const std::string& name) const { return slurp(path(name)); }

bool LauncherSandbox::exists(const std::string& name) const {
  struct stat st;
  // A link whose target is missing still counts as existing.
  return lstat(path(name).c_str(), &st) == 0;
}

std::vector<std::string> LauncherSandbox::listing() const {
  std::vector<std::string> names;
  if (DIR* dir = opendir(work.c_str())) {
    while (struct dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // Directory order is unspecified, so listings are sorted before tests compare them.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> LauncherSandbox::log(const std::string& waitFor) const {
  for (int attempt = 0;; attempt++) {
    // Every look reads the log again from the start into a new list, so no line is returned twice.
    // After the last attempt the lines found so far are returned, and the calling test has to
    // notice what is missing.
    std::vector<std::string> lines;
    std::string whole = read("standin.log");
    // A stand-in writes its line in several pieces: a line without its newline
    // yet is still being written, so it is left for the next look.
    const bool partial = !whole.empty() && whole.back() != '\n';
    std::istringstream text(whole);
    bool found = waitFor.empty();
    for (std::string line; std::getline(text, line);) {
      lines.push_back(line);
      if (!waitFor.empty() && line.compare(0, waitFor.size(), waitFor) == 0) found = true;
    }
    if ((found && !partial) || attempt >= 3000) return lines;  // up to 30 s: a loaded machine starts the background runner late
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void LauncherSandbox::makeChain(const std::string& chain) const {
  write(chain + ".param", "param\n");
  write(chain + ".chain", "state 1\n");
  write(chain + ".run", "0\t\n");
}
