/*
 * Starts outside programs by fork and execvp, without a shell, and collects what they print
 * through a temporary file. The compile functions pass every run to Fails, which turns a non-zero
 * status into log text. They return at the first failure, so a later tool never works on the
 * leavings of a failed one. Ghostscript rendering hands its run back unjudged.
 */
#include "TexTools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry, as in "/bin::/usr/bin", means the current directory.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

ToolRun RunTool(const std::string& dir, const std::vector<std::string>& argv) {
  ToolRun run;
  char logName[] = "/tmp/quorv-drawing-tool-XXXXXX";
  const int log = mkstemp(logName);
  if (log < 0) return run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execvp finds the end of the arguments by this null; the other pointers borrow the strings of
  // argv, which outlive the call.
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit skips the exit handlers and buffered output copied from the parent. A failed chdir or
    // execvp thus reaches the caller as status 127.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    dup2(log, 1);
    dup2(log, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0) {
    // A signal can interrupt the wait before the child has ended, so it is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(log);
  // Opened anew by name to read from the start: the child's writes moved the file offset that it
  // shares with log.
  std::ifstream in(logName);
  std::ostringstream text;
  text << in.rdbuf();
  run.output = text.str();
  unlink(logName);
  return run;
}

std::string MissingTexTools() {
  std::string missing;
  for (const char* p : {"latex", "dvips", "ps2pdf", "gs"})
    if (!OnPath(p)) missing += std::string(missing.empty() ? "" : " ") + p;
  return missing;
}

namespace {

bool Fails(const ToolRun& run, const std::string& what, TexBuild& build) {
  if (run.status == 0) return false;
  build.log += what + " ended with status " + std::to_string(run.status) + ":\n" + run.output;
  return true;
}

int PostScriptPages(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  int pages = 0;
  // The blank after the colon matters: "%%Page: 1 1" counts, the total in "%%Pages: 3" does not.
  while (std::getline(in, line))
    if (line.compare(0, 8, "%%Page: ") == 0) pages++;
  return pages;
}

}  // namespace

TexBuild CompileThroughDvips(const std::string& dir, const std::string& base) {
  TexBuild build;
  if (Fails(RunTool(dir, {"latex", "-interaction=nonstopmode", "-halt-on-error", base + ".tex"}),
            "latex", build))
    return build;
  if (Fails(RunTool(dir, {"dvips", "-q", "-o", base + ".ps", base + ".dvi"}), "dvips", build))
    return build;
  if (Fails(RunTool(dir, {"ps2pdf", base + ".ps", base + ".pdf"}), "ps2pdf", build)) return build;
  build.pages = PostScriptPages(dir + "/" + base + ".ps");
  build.ok = true;
  return build;
}

TexBuild CompileWithPdflatex(const std::string& dir, const std::string& base) {
  TexBuild build;
  if (Fails(RunTool(dir, {"pdflatex", "-interaction=nonstopmode", "-halt-on-error", base + ".tex"}),
            "pdflatex", build))
    return build;
  struct stat st;
  // Success needs a non-empty PDF as well as status 0; pages stays 0 on this route.
  build.ok = stat((dir + "/" + base + ".pdf").c_str(), &st) == 0 && st.st_size > 0;
  if (!build.ok) build.log = "pdflatex made no PDF";
  return build;
}

ToolRun RenderFirstPage(const std::string& dir, const std::string& file, const std::string& png) {
  return RunTool(dir, {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFirstPage=1",
                       "-dLastPage=1", "-sDEVICE=png16m", "-r100", "-sOutputFile=" + png, file});
}
