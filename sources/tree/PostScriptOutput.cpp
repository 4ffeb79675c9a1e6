#include "PostScriptOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "Constants.h"
#include "Fatal.h"

namespace {

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(256);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) Fatal("error in tree PostScript output: cannot find the working directory\n");
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data()) + "/" + path;
}

// Starts `argv` (looked up on PATH) in directory `dir`, standard input from
// /dev/null so that a program asking for input cannot hang, the stream numbered
// `redirected` (1 or 2) appended to `logFile`; waits for it to end.
void RunIn(const std::string& dir, const std::vector<std::string>& argv, int redirected,
           const std::string& logFile) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    std::cerr << "error in tree PostScript output: cannot start " << argv[0] << "\n";
    return;
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) dup2(log, redirected);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Removes the files of the scratch directory, then the directory itself.
void RemoveScratch(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    for (const std::string& name : names) unlink((dir + "/" + name).c_str());
  }
  rmdir(dir.c_str());
}

// Copies what is left of `in` to `out`. (Streaming an empty buffer would mark `out`
// as failed, so an empty input is left alone.)
void CopyStream(std::istream& in, std::ostream& out) {
  if (in.peek() != std::char_traits<char>::eof()) out << in.rdbuf();
}

// The name latex and dvips know the document by, inside the scratch directory.
const std::string JobName = "tree";

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  CopyStream(in, out);
  out.close();
  return static_cast<bool>(out);
}

std::string TempRoot() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? std::string(t) : std::string("/tmp");
}

}  // namespace

std::unique_ptr<files::DurableFile> BeginLatexDocument(const std::string& target) {
  std::ifstream in(header, std::ios::binary);
  if (!in) Fatal("error in tree PostScript output: cannot read the LaTeX header " + header + "\n");
  auto document = std::make_unique<files::DurableFile>(target + ".tex");
  if (!document->Problem().empty())
    Fatal("error in tree PostScript output: cannot write " + target + ".tex: " + document->Problem() + "\n");
  CopyStream(in, document->Stream());
  return document;
}

void EndLatexDocument(files::DurableFile& document) {
  if (!document.Commit())
    Fatal("error in tree PostScript output: could not write " + document.Target() + ": " + document.Problem() + "\n");
}

void MakePostScript(const std::string& target) {
  const std::string texFile = AbsolutePath(target + ".tex");
  const std::string psFile = AbsolutePath(target + ".ps");
  std::string pattern = TempRoot() + "/quorv-tree-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    std::cerr << "error in tree PostScript output: cannot make a scratch directory under "
              << TempRoot() << "\n";
    return;
  }
  const std::string scratch = buffer.data();
  const std::string log = scratch + "/tmp";
  // latex reads its argument as TeX text: a backslash, brace or space in the target
  // name would be taken as commands. It therefore gets a copy of the document under
  // a fixed plain name; the target name only reaches dvips, as its output file.
  if (!CopyFile(texFile, scratch + "/" + JobName + ".tex")) {
    std::cerr << "error in tree PostScript output: cannot copy " << texFile
              << " to the scratch directory\n";
    RemoveScratch(scratch);
    return;
  }
  RunIn(scratch, {"latex", JobName + ".tex"}, 1, log);
  RunIn(scratch, {"dvips", "-o", psFile, JobName}, 2, log);
  RemoveScratch(scratch);
}
